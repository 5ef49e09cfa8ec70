// How input bytes become lines, and written text output bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "io/log_reader.h"
#include "io/log_writer.h"
#include "support/harness.h"
#include "support/memory_streams.h"

namespace {

using talvern_test::byte_sink;
using talvern_test::byte_source;
using talvern_test::dos;
using talvern_test::MemorySink;
using talvern_test::MemorySource;

// Each line read as its text, "+LF" when a line feed ended it, and "|eof"
// when its own read met the end of the input.
std::vector<std::string> read_all(const std::string& input, std::size_t block, std::size_t chunk) {
    MemorySource source{&input, 0, chunk};
    std::vector<std::uint8_t> storage(block);
    talvern::LogReader reader = talvern::make_log_reader(byte_source(source), storage.data(), block);
    talvern::LineBuffer buffer;
    std::vector<std::string> lines;
    while (talvern::read_log_line(reader, buffer)) {
        std::string line(reinterpret_cast<const char*>(buffer.line.text), buffer.line.length);
        if (buffer.line.has_line_feed) line += "+LF";
        // Asked only after the read, so the mark tells whether this very read met the end: "abc"
        // gives "abc|eof", while "abc\r\n" stops at its LF and gives "abc+LF" alone.
        if (talvern::at_end_of_input(reader)) line += "|eof";
        lines.push_back(line);
    }
    // The end state must hold here even when no line carried the mark: 1023 bytes without an LF
    // come back as one full line, and only the next read, which answers no, meets the end.
    EXPECT_TRUE(talvern::at_end_of_input(reader));
    EXPECT_FALSE(talvern::read_log_line(reader, buffer)) << "a read after the end answers no";
    return lines;
}

struct ReadCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

TEST(LogReader, SplitsLinesWithTheDosRules) {
    const std::string a1023(1023, 'a');
    const std::string b2500(2500, 'b');
    // A line takes at most 1023 bytes with its LF counted and its CRs left out. So 2500 bytes and
    // an LF come as 1023, 1023 and 454 with the LF, and 1023 bytes and an LF as a full line and
    // then an empty one that holds only the LF. "\x1a" stands apart from "abc" because a hex
    // escape would take the letters after it as further digits.
    const std::vector<ReadCase> cases = {
        {"empty input", "", {}},
        {"CR LF line", "abc\r\n", {"abc+LF"}},
        {"unterminated line", "abc", {"abc|eof"}},
        {"CR dropped inside", "a\rb\n", {"ab+LF"}},
        {"lone CRs are no line ends", "one\rtwo\r", {"onetwo|eof"}},
        {"several CRs before LF", "x\r\r\r\ny\n", {"x+LF", "y+LF"}},
        {"Ctrl-Z ends the input", "abc\ndef\x1aghi\n", {"abc+LF", "def|eof"}},
        {"Ctrl-Z after a line feed", "abc\n\x1a", {"abc+LF"}},
        {"Ctrl-Z first", "\x1a" "abc\n", {}},
        {"empty lines", "\n\r\n\n", {"+LF", "+LF", "+LF"}},
        {"2500 bytes in pieces", b2500 + "\n", {b2500.substr(0, 1023), b2500.substr(1023, 1023), b2500.substr(2046) + "+LF"}},
        {"1023 bytes and LF", a1023 + "\n", {a1023, "+LF"}},
        {"1022 bytes and LF fill a line", a1023.substr(1) + "\r\n", {a1023.substr(1) + "+LF"}},
        {"1023 bytes at the end set no end state", a1023, {a1023}},
        {"CR not counted toward the limit", std::string(500, 'c') + "\r" + std::string(523, 'c') + "\n",
         {std::string(1023, 'c'), "+LF"}},
        {"NUL and ESC are bytes", std::string("a\0b\x1b", 4) + "\n", {std::string("a\0b\x1b", 4) + "+LF"}},
    };
    // Every block size and read size must split the same way.
    for (const ReadCase& c : cases) {
        // A block of 1 puts a CR and its LF in different refills; 1022 to 1025 lie around the line
        // limit, where a line just fits the block or just runs over it.
        for (const std::size_t block : {1u, 2u, 3u, 7u, 1022u, 1023u, 1024u, 1025u, 65536u}) {
            for (const std::size_t chunk : {1u, 7u, 4096u, 1u << 20}) {
                EXPECT_EQ(read_all(c.input, block, chunk), c.lines)
                    << c.name << " (block " << block << ", reads of " << chunk << ")";
            }
        }
    }
}

TEST(LogReader, KeptLineSurvivesLaterReads) {
    const std::string input = "first\nsecond\nthird\n";
    MemorySource source{&input};
    std::uint8_t block[64];
    talvern::LogReader reader = talvern::make_log_reader(byte_source(source), block, sizeof block);
    talvern::LineBuffer first, other;
    ASSERT_TRUE(talvern::read_log_line(reader, first));
    // A line's text may point into the reader's block, so it has to be kept before the block is
    // overwritten or read into again.
    talvern::keep_line(first);
    std::memset(block, 'X', sizeof block);  // what a refill would do
    ASSERT_TRUE(talvern::read_log_line(reader, other));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.line.text), first.line.length), "first");
}

TEST(LogWriter, WritesEveryLineFeedAsCrLfAndNothingElseChanged) {
    for (const std::size_t capacity : {1u, 2u, 3u, 5u, 4096u}) {
        MemorySink sink;
        std::vector<std::uint8_t> storage(capacity);
        talvern::LogWriter writer = talvern::make_log_writer(byte_sink(sink), storage.data(), capacity);
        talvern::write_text(writer, "#S\n");
        // The length of 6 carries the NUL along, where a terminated string would end. The CR
        // before the NUL stays single and only the two LFs gain a CR, so 8 bytes go out.
        talvern::write_bytes(writer, "a\nb\r\0\n", 6);
        talvern::write_byte(writer, '\n');
        talvern::write_byte(writer, 0x1A);
        const std::uint8_t text[] = {'x', 'y'};
        talvern::write_line(writer, talvern::Line{text, 2, true});
        talvern::write_line(writer, talvern::Line{text, 1, false});
        EXPECT_FALSE(talvern::at_line_start(writer));
        ASSERT_TRUE(talvern::flush_writer(writer));
        EXPECT_EQ(sink.bytes, std::string("\x23\x53\x0D\x0A" "a\r\nb\r\0\r\n\r\n\x1Axy\r\nx", 20)) << capacity;
    }
}

TEST(LogWriter, AtLineStartFollowsTheLastByte) {
    MemorySink sink;
    std::uint8_t storage[4];
    talvern::LogWriter writer = talvern::make_log_writer(byte_sink(sink), storage, sizeof storage);
    EXPECT_TRUE(talvern::at_line_start(writer));
    talvern::write_text(writer, "abcdef");
    EXPECT_FALSE(talvern::at_line_start(writer));
    talvern::write_text(writer, "g\n");
    EXPECT_TRUE(talvern::at_line_start(writer));
    talvern::flush_writer(writer);
    // The answer has to outlast the flush, so it can't rest on looking back at bytes still in the
    // buffer.
    EXPECT_TRUE(talvern::at_line_start(writer));
    EXPECT_EQ(sink.bytes, dos("abcdefg\n"));
}

TEST(LogWriter, NumbersInDecimalAtEveryMagnitudeAndSign) {
    MemorySink sink;
    std::uint8_t storage[8];  // numbers longer than the buffer too
    talvern::LogWriter writer = talvern::make_log_writer(byte_sink(sink), storage, sizeof storage);
    // The smallest value has no positive counterpart in long long, so a plain negation would
    // overflow; its 20 characters also outrun the 8-byte buffer.
    for (const long long n : {0LL, 7LL, 10LL, -1LL, -10LL, 1234567890123LL, std::numeric_limits<long long>::max(),
                              std::numeric_limits<long long>::min()}) {
        talvern::write_number(writer, n);
        talvern::write_byte(writer, ' ');
    }
    talvern::flush_writer(writer);
    EXPECT_EQ(sink.bytes, "0 7 10 -1 -10 1234567890123 9223372036854775807 -9223372036854775808 ");
}

}  // namespace

// A span that takes more than its bound stops the program where it ends,
// whether it lies in the writer's buffer or in its spare.
TEST(LogWriterDeathTest, SpanPastItsBoundIsCaught) {
    if (!talvern::kSpansChecked) GTEST_SKIP() << "spans are checked in debug and sanitizer builds only";
    // This style starts the test program anew for the death check instead of going on in a forked
    // copy, so the child runs this test from its beginning.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A span of 4 fits the buffer of 64 but not that of 2, which brings in the spare.
    for (const std::size_t capacity : {64u, 2u}) {
        MemorySink sink;
        std::vector<std::uint8_t> storage(capacity);
        talvern::LogWriter writer = talvern::make_log_writer(byte_sink(sink), storage.data(), capacity);
        // Two bytes and a CR LF use the bound of 4 exactly, which must pass.
        talvern::Span within = talvern::begin_span<4>(writer);
        talvern::put(within, "#K", 2);
        talvern::put_line_end(within);
        talvern::end_span(writer, within);
        // Here 2 + 1 + 2 = 5 bytes exceed the bound. The statement runs in a child process, so
        // this process's writer still holds just the first span.
        EXPECT_DEATH(
            {
                talvern::Span span = talvern::begin_span<4>(writer);
                talvern::put(span, "#K", 2);
                talvern::put(span, "x", 1);
                talvern::put_line_end(span);
                talvern::end_span(writer, span);
            },
            "a span of 4 bytes took 5")
            << capacity;
        ASSERT_TRUE(talvern::flush_writer(writer));
        EXPECT_EQ(sink.bytes, "#K\r\n") << "only the span within its bound went out";
    }
}
