// The line loop over a whole log: copying, the last line, long lines, and
// failures of the streams.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "io/output_thread.h"
#include "scan/plain_scan.h"
#include "support/frame_fixture.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/random_log.h"

namespace {

using namespace talvern_test;

const std::string kOpen = kFpcHeading + kHeader + kSecond;
const std::string kFrame = kFpcHeading + kHeaderTags + kSecondTags + kHeader + kSecond;

TEST(Conversion, CopiesEveryLineWithDosLineEnds) {
    expect_conversions({
        {"empty input", "", ""},
        {"plain lines", "one\r\ntwo\n\nthree\r\r\n", "one\ntwo\n\nthree\n"},
        {"blank before #", "#S\n#E\n##\n # x\n", " #S\n #E\n ##\n # x\n"},
        {"unterminated, blanks cut", "a\nlast   ", "a\nlast\n"},
        {"unterminated blanks only", "a\n   ", "a\n"},
        {"unterminated #, blanks cut", "a\n#last  ", "a\n #last\n"},
        {"tab and full-width blank stay", "a\t\x81\x40", "a\t\x81\x40\n"},
        {"Ctrl-Z ends it", "a\nb  \x1a" "c\n", "a\nb\n"},
        {"NUL is an ordinary byte", std::string("a\0b\n\0\n#\0", 8), std::string("a\0b\n\0\n #\0\n", 10)},
        {"only a Ctrl-Z", "\x1a", ""},
    });
}

TEST(Conversion, MessageIsClosedAtTheEnd) {
    expect_conversions({
        {"after a body line", kOpen + "text\n", kFrame + "text\n#E\n"},
        {"after the last line", kOpen + "#text  ", kFrame + " #text\n#E\n"},
        {"at a Ctrl-Z", kOpen + "text\n\x1a", kFrame + "text\n#E\n"},
    });
}

TEST(Conversion, LongLinesArriveInPiecesAndComeOutWhole) {
    const std::string body = std::string(1000, 'a') + "#" + std::string(1500, 'b');
    const std::string a1023(1023, 'a');
    expect_conversions({
        {"a long line", body + "\n", body + "\n"},
        // A piece that begins with "#" is a line of its own: it gets the blank.
        {"a piece with #", a1023 + "#rest\n", a1023 + " #rest\n"},
        // The last piece is the final line: its trailing blanks go.
        {"the last piece", a1023 + "tail   ", a1023 + "tail\n"},
    });
    // A last line of exactly 1023 bytes fills a piece: its read does not
    // look behind it, so it is copied as a piece, unchanged and unended.
    EXPECT_TRUE(same_bytes(convert(std::string(1020, 'a') + "   "), std::string(1020, 'a') + "   "));
}

// Tag lines start lines of their own, also behind a piece that was cut at
// 1023 bytes without a line end.
TEST(Conversion, TagLinesStartTheirOwnLines) {
    const std::string piece(1023, 'p');
    const std::string second_frame = kHeaderTags + kSecondTags + kHeader + kSecond + "#E\n";
    expect_conversions({
        {"#E behind a piece", kOpen + piece + "CCS(N)>\nafter\n", kFrame + piece + "\n#E\nCCS(N)>\nafter\n"},
        {"the last #E behind a piece", kOpen + piece, kFrame + piece + "\n#E\n"},
        {"#E and #S behind a piece", kOpen + piece + kHeader + kSecond, kFrame + piece + "\n#E\n" + second_frame},
        {"#S behind a piece", kFpcHeading + piece + kHeader + kSecond, kFpcHeading + piece + "\n" + second_frame},
    });
}

// A header cut at 1023 bytes: its title line still ends there, and the rest
// of the input line arrives as the second header line.
TEST(Conversion, HeaderCutAtTheLimit) {
    const std::string head = kHeader.substr(0, 38);
    const std::string title = std::string(985, 't');  // 38 + 985 = 1023
    const std::string header = head + title + "REST\n";
    const std::string tags = "#S\n#W80\n#T" + title + "\n#K\x82\x65\x82\x6F\x82\x62" + kAtForum + "\n#K" +
                             full_width_digits("001") + kAtNumber + "\n#K" + title.substr(0, 40) + kAtTitle +
                             "\n#KABC01234" + kAtId + "\n#K" + kYamada + kAtHandle + "\n";
    expect_conversions({
        {"the rest as the second line", kFpcHeading + header + "body\n", kFpcHeading + tags + header + "body\n#E\n"},
        {"the header ends the input", kFpcHeading + head + title, kFpcHeading + tags + head + title + "\n#E\n"},
    });
}

TEST(Conversion, FailedWriteEndsTheRunWithStatusOne) {
    Streams streams;
    streams.output_block = 16;
    streams.write_limit = 40;
    std::string input;
    for (int i = 0; i < 1000; ++i) input += kOpen + "text\n";
    const Outcome r = run(input, {}, streams);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TALVERN: write error: No space left on device\r\n");
    EXPECT_EQ(r.out, convert(input).substr(0, 40));
}

TEST(Conversion, FailedReadEndsTheInputAndIsReported) {
    Streams streams;
    streams.read_error = 5;  // EIO
    const Outcome r = run(kOpen + "text\nunterminated  ", {}, streams);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, dos(kFrame + "text\nunterminated\n#E\n"));
    EXPECT_EQ(r.err, "TALVERN: read error: Input/output error\r\n");
    const Outcome fine = run(kOpen);
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.err, "");
}

// A log with every kind of line the program tells apart.
std::string mixed_log() {
    std::string log = "login: user\r\n#comment\r\n" + kFpcHeading;
    log += kRoomHeading + "3  " + kYamada + "  " + kPostCount + " 12\r\n";
    log += kOpen + "body \x82\xA0\r\n#quoted\r\n" + std::string("nul\0byte\r\n", 10);
    log += std::string(2100, 'L') + "\r\n" + std::string(1023, 'M') + "\r\n";
    log += "CCS(N)>MES 2\r\n" + kHeader + "       05/12/01 23:59  042\r\ntext\rwith cr\r\n";
    log += "12345/00001 ABCDEFGH  HANDLE          x" + kPosterDeletion + "\r\n";
    log += "12345/00002 ABCDEFGH  " + std::string(15, 'h') + "\x82\xA0TITLE\r\n       96/01/01 00:00  12345\r\n";
    log += kDownloadEnd + "\r\n" + kHeader + "last line  ";
    return log;
}

// Any block size, read size and output buffer gives the same bytes.
TEST(Conversion, StreamBoundariesChangeNothing) {
    const std::string log = mixed_log() + "\x1a" "never read\r\n";
    const std::string whole = convert(log, {"-Kk", "-W72"});
    const std::vector<std::string> lines = lines_of(whole);
    ASSERT_EQ(std::count(lines.begin(), lines.end(), "#Kk"), 4) << "the options reach every frame";
    for (const std::size_t block : {1u, 2u, 5u, 1022u, 1023u, 1024u, 1025u, 2047u, 4096u}) {
        for (const std::size_t chunk : {1u, 7u, 4096u}) {
            Streams streams;
            streams.input_block = block;
            streams.read_chunk = chunk;
            streams.output_block = block + 3;
            EXPECT_EQ(run(log, {"-Kk", "-W72"}, streams).out, whole) << block << " " << chunk;
        }
    }
    // Inputs one byte shorter than a block, as long, and one byte longer.
    for (const std::size_t block : {64u, 65u, 128u, 1023u, 1024u, 2048u}) {
        for (const std::size_t size : {block - 1, block, block + 1}) {
            const std::string part = log.substr(0, size);
            Streams streams;
            streams.input_block = block;
            streams.output_block = block;
            EXPECT_EQ(run(part, {}, streams).out, convert(part)) << block << " " << size;
        }
    }
    // Every cut of the log into two reads.
    for (std::size_t cut = 1; cut < log.size(); cut += 37) {
        Streams streams;
        streams.input_block = cut;
        streams.output_block = cut;
        EXPECT_EQ(run(log, {"-Kk", "-W72"}, streams).out, whole) << cut;
    }
}

// Output through the writer thread: the same bytes whether the sink keeps
// up or every block waits for it, and a failed write ends the run as it
// does without the thread, with nothing more written after it.
TEST(Conversion, WriterThreadChangesNothing) {
    std::string log;
    while (log.size() < 3 * talvern::kOutputBlocks * talvern::kOutputBlockBytes) log += mixed_log();
    const std::string expected = convert(log, {"-Kk"});
    for (const unsigned pause_us : {0u, 2000u}) {
        Streams streams;
        streams.writer_thread = true;
        streams.write_pause_us = pause_us;
        const Outcome r = run(log, {"-Kk"}, streams);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(same_bytes(r.out, expected)) << "pause " << pause_us;
    }
    for (const std::string& small : {std::string(), mixed_log()}) {
        Streams streams;
        streams.writer_thread = true;
        EXPECT_EQ(run(small, {}, streams).out, convert(small));
    }
    Streams failing;
    failing.writer_thread = true;
    failing.write_limit = 2 * talvern::kOutputBlockBytes + 100;
    const Outcome r = run(log, {}, failing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TALVERN: write error: No space left on device\r\n");
    EXPECT_TRUE(same_bytes(r.out, convert(log).substr(0, failing.write_limit)));
    EXPECT_EQ(r.writes_after_failure, 0);
}


// Logs pieced together at random from fragments that matter to the line
// rules: line ends of every kind, Ctrl-Z, NUL, the openings of headers,
// service lines and "#" lines, two-byte characters, and long runs.
std::string random_log(unsigned seed, std::size_t size) {
    static const LogPieces pieces{
        {"\r\n", "\n", "\r", "\r\r\n", "#", "CC", "CCS(N)>", "- ", "- AB  MES(01):x 93/04/15 -", "\x81\x84",
         "\x81\x84GO ", "\x81\x7C", "\x93\x64", "12", "123/456 ", "12345/67890 ", "       92/03/15 12:34  000",
         "\x82\xA0", " ", "  ", "text", "\x1a"},
        16, 60, "", std::string(1, '\0'),
        [](unsigned x) { return std::string(900 + (x >> 12) % 400, 'L'); },
    };
    return talvern_test::random_log(seed, size, pieces);
}

// The bulk copy of plain lines, with every scan width, must write what the
// line-by-line path alone writes. Input blocks of a few bytes over 64 give
// the scan one block at a time; output buffers of a few KiB make the copy
// stop where the buffer is full, or measure without copying.
void agree_with_line_path(talvern::ScanKind scan) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const std::string log = random_log(seed, 600 + seed * 23);
        Streams line_path;
        line_path.bulk_copy = false;
        line_path.scan = scan;
        const std::string expected = run(log, {}, line_path).out;
        for (const std::size_t block : {65u, 129u, 1000u, 4096u}) {
            Streams streams;
            streams.input_block = block;
            streams.scan = scan;
            ASSERT_EQ(run(log, {}, streams).out, expected) << "seed " << seed << ", block " << block;
        }
        for (const std::size_t out_block : {3000u, 4097u, 5000u}) {
            Streams streams;
            streams.output_block = out_block;
            streams.scan = scan;
            ASSERT_EQ(run(log, {}, streams).out, expected) << "seed " << seed << ", output " << out_block;
        }
    }
}

TEST(Conversion, BulkCopyAgreesWithTheLinePath) {
    for (const talvern::ScanKind scan : {talvern::ScanKind::scalar, talvern::ScanKind::portable, talvern::ScanKind::sse2,
                                         talvern::ScanKind::avx2, talvern::ScanKind::neon}) {
        if (!talvern::scan_build(scan)) continue;
        SCOPED_TRACE(static_cast<int>(scan));
        agree_with_line_path(scan);
    }
}

}  // namespace
