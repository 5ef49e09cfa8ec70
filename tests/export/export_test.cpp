// The reading modes over tagged files and logs in memory: values as a
// person reads them, the list's columns, JSON escapes and the mail's
// headers and encodings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/reading.h"
#include "support/harness.h"
#include "support/memory_streams.h"
#include "support/sjis.h"

namespace {

using namespace talvern_test;
using talvern::ReadingMode;

struct Outcome {
    std::string out;
    talvern::ReadingResult result;
};

// The mode over the inputs, one after another; each pair is its name and
// whether it is tagged.
Outcome read_mode(ReadingMode mode, const std::vector<std::string>& inputs, bool tagged = true,
                  std::size_t chunk = ~std::size_t{0}) {
    static auto work = std::make_unique<talvern::ReadingWork>();
    MemorySink sink;
    std::vector<std::uint8_t> block(4096);
    talvern::LogWriter out = talvern::make_log_writer(byte_sink(sink), block.data(), block.size());
    talvern::start_reading(*work, mode, out, 1, talvern::TextForm::utf8);
    Outcome outcome{};
    for (const std::string& input : inputs) {
        MemorySource source{&input};
        source.chunk = chunk;  // the most one read gives
        const talvern::ReadingInput in{"IN", byte_source(source), tagged};
        const talvern::ReadingResult r = talvern::read_input(*work, in, talvern::Settings{});
        outcome.result.messages += r.messages;
        outcome.result.broken += r.broken;
    }
    talvern::finish_reading(*work);
    talvern::finish_writer(out);
    outcome.out = sink.bytes;
    return outcome;
}

// A tagged frame of LF lines.
std::string frame(const std::string& tags, const std::string& text = "") {
    return dos("#S\n#W80\n" + tags + "header\nsecond\n" + text + "#E\n");
}

TEST(ReadingModes, ValuesAsAPersonReadsThem) {
    struct Case {
        const char* name;
        std::string tags;
        std::string json;  // the fields from "forum" to "comment"
    };
    const std::string k = "#K";
    const std::vector<Case> cases = {
        {"the conversion's forms",
         "#T" + kKonnichiwa + "\n#K\x82\x65\x82\x6F\x82\x62" + kAtForum + "\n#K" + kYamada + kAtRoom +
             "\n#K\x82\x4F\x82\x4F\x82\x50" + kAtNumber + "\n#Kcut" + kAtTitle + "\n#KABC01234" + kAtId + "\n#K" +
             kYamada + kAtHandle + "\n#K\x1B" "19960512\n#K2134" + kAtTime + "\n#K\x82\x4F\x81\x40\x82\x60" + kAtComment +
             "\n",
         "\"forum\":\"FPC\",\"room\":\"やまだ\",\"number\":\"001\",\"title\":\"こんにちは\",\"id\":\"ABC01234\","
         "\"handle\":\"やまだ\",\"date\":\"1996-05-12\",\"time\":\"21:34\",\"comment\":\"0 A\""},
        {"absent values are null; the title keyword stands in for a missing #T",
         "#Kt" + kAtTitle + "\n",
         "\"forum\":null,\"room\":null,\"number\":null,\"title\":\"t\",\"id\":null,\"handle\":null,\"date\":null,"
         "\"time\":null,\"comment\":null"},
        {"a date of no calendar is its digits, a time that is no digits stays as it was, full width is ASCII only in "
         "three fields",
         "#T\x82\x60\n#K\x1B" "19999999\n#K2" + kAtTime + "\n",
         "\"forum\":null,\"room\":null,\"number\":null,\"title\":\"Ａ\",\"id\":null,\"handle\":null,"
         "\"date\":\"1999-99-99\",\"time\":\"2\",\"comment\":null"},
        {"control bytes escaped, bytes of no character U+FFFD",
         "#T\"\\\x01\x1B\x7F\x80\xA0" "\x81\n",
         "\"forum\":null,\"room\":null,\"number\":null,\"title\":\"\\\"\\\\\\u0001\\u001b\\u007f\\u0080\xEF\xBF\xBD\xEF\xBF\xBD\","
         "\"id\":null,\"handle\":null,\"date\":null,\"time\":null,\"comment\":null"},
    };
    for (const Case& c : cases) {
        const std::string json = read_mode(ReadingMode::json, {frame(c.tags)}).out;
        EXPECT_NE(json.find(c.json), std::string::npos) << c.name << "\n" << json;
    }
    const std::string text = read_mode(ReadingMode::json, {frame("#T\xA0\n#Kx\n#K\n", "a\x82\tb\n\"q\"\n")}).out;
    EXPECT_NE(text.find("\"keywords\":[\"x\",\"\"],\"text\":\"a\xEF\xBF\xBD\\tb\\n\\\"q\\\"\",\"replaced\":2}\n"),
              std::string::npos)
        << text;
}

TEST(ReadingModes, ListColumnsLineUpByDisplayColumns) {
    const std::string wide = "#T" + kKonnichiwa + "\n#K" + kYamada + kAtHandle + "\n#K\x1B" "19960512\n#K2134" + kAtTime + "\n";
    const std::string half = "#T\xB1\xB2\n#K\xB1\xB2\xB3" + kAtHandle + "\n";         // ｱｲ, ｱｲｳ
    const std::string ambiguous = "#T\x87\x40\n#K\x83\x9F\x83\xA0" + kAtHandle + "\n";  // ①, ΑΒ
    const std::string list = read_mode(ReadingMode::list, {frame(wide) + frame(half) + frame(ambiguous + "#T\x1B[2J\n")}).out;
    const std::string blank8(8, ' '), blank20(20, ' '), blank5(5, ' ');
    const std::string rest = " -" + blank8 + "-" + blank20 + "-" + blank5;
    EXPECT_EQ(list, "1996-05-12 21:34" + rest + "やまだ" + std::string(11, ' ') + "こんにちは\n" +
                        "-          -    " + rest + "ｱｲｳ" + std::string(14, ' ') + "ｱｲ\n" +
                        "-          -    " + rest + "ΑΒ" + std::string(15, ' ') + "?[2J\n");
}

TEST(ReadingModes, CheckCountsMessagesAndNamesBrokenFrames) {
    const std::string broken = dos("#S\nh\ns\n#Eat\n#E\n");
    const Outcome check = read_mode(ReadingMode::check, {frame("") + broken});
    EXPECT_EQ(check.result.messages, 2);
    EXPECT_EQ(check.result.broken, 1);
    EXPECT_EQ(check.out, "IN:9: a tag line inside a message's text (a log line beginning with \"#\" written without a "
                         "blank before it?)\nIN: 2 messages\n");
}

TEST(ReadingModes, MailHeadersAndTheTextsEncoding) {
    const std::string dated = "#T" + kKonnichiwa + "\n#KAB.C" + kAtId + "\n#K" + kYamada + kAtHandle +
                              "\n#K\x1B" "19960229\n#K0005" + kAtTime + "\n";
    const std::string undated = "#TRe: plain\n#Ka b" + kAtId + "\n#K\x1B" "19999999\n#K2134" + kAtTime + "\n";
    const std::string mbox = read_mode(ReadingMode::mbox, {frame(dated, "From here\n>From there\n") +
                                                          frame(dated, ">quoted\nFrom\nFine\n") +
                                                          frame(dated, "Fine\nFrom only\n") +
                                                          frame(undated, std::string(999, 'x') + "\n") +
                                                          frame(undated, std::string("nul\0", 4) + "\n") +
                                                          frame(dated, "a\rb\n")})
                                 .out;
    const auto has = [&mbox](const std::string& text) { return mbox.find(text) != std::string::npos; };
    EXPECT_TRUE(has("From AB.C@talvern.invalid Wed Feb 28 15:05:00 1996\n"));  // UTC, the day before
    EXPECT_TRUE(has("From: =?UTF-8?B?44KE44G+44Gg?= <AB.C@talvern.invalid>\n"));
    EXPECT_TRUE(has("Subject: =?UTF-8?B?44GT44KT44Gr44Gh44Gv?=\n"));
    EXPECT_TRUE(has("Date: Thu, 29 Feb 1996 00:05:00 +0900\n"));
    EXPECT_TRUE(has("\n>From here\n>>From there\n"));
    // Only a line that reads as a "From " line is quoted, however few there are.
    EXPECT_TRUE(has("\n\n>quoted\nFrom\nFine\n\n"));
    EXPECT_TRUE(has("\n\nFine\n>From only\n"));
    // No calendar date: no Date header, the text as found.
    EXPECT_TRUE(has("From: \"a b\"@talvern.invalid\nSubject: Re: plain\nX-Date-Found: 1999-99-99 21:34\n"));
    // The same message again has a counter; a line over 998 octets, a NUL
    // or a bare CR, quoted-printable.
    const std::size_t first_id = mbox.find("Message-ID: <");
    const std::string id = mbox.substr(first_id + 13, 16);
    EXPECT_TRUE(has("Message-ID: <" + id + ".2@talvern.invalid>"));
    const auto count = [&mbox](const std::string& text) {
        int n = 0;
        for (std::size_t at = mbox.find(text); at != std::string::npos; at = mbox.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Content-Transfer-Encoding: 8bit\n"), 3);
    EXPECT_EQ(count("Content-Transfer-Encoding: quoted-printable\n"), 3);
    EXPECT_TRUE(has("nul=00\n"));
    EXPECT_TRUE(has("a=0Db\n"));
    // Every line within 998 octets, every header line within 78 columns.
    std::size_t at = 0;
    bool in_headers = true;
    while (at < mbox.size()) {
        const std::size_t end = mbox.find('\n', at);
        const std::string line = mbox.substr(at, end - at);
        if (line.empty()) in_headers = false;
        if (line.rfind("From ", 0) == 0) in_headers = true;
        EXPECT_LE(line.size(), in_headers ? 78u : 998u) << line;
        at = end + 1;
    }
}

// Control characters of a value (a log's ESC or BEL, a tagged file's NUL
// or lone CR) are U+FFFD in the headers, decoded or not; the text keeps its
// bytes.
TEST(ReadingModes, MailHeadersCarryNoControlCharacter) {
    const std::string tags = "#T\x1B[2J\n#K" + std::string("r\rs\0", 4) + kAtRoom + "\n#Ka\x07" + kAtHandle +
                             "\n#K21\x7F" + kAtTime + "\n";
    const std::string mbox = read_mode(ReadingMode::mbox, {frame(tags, "\x1B[2J\x07\n")}).out;
    const std::size_t body = mbox.find("\n\n");
    ASSERT_NE(body, std::string::npos) << mbox;
    const std::string headers = mbox.substr(0, body + 1);
    EXPECT_NE(headers.find("\nFrom: =?UTF-8?B?Ye+/vQ==?= <nobody@talvern.invalid>\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\nSubject: =?UTF-8?B?77+9WzJK?=\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\nX-Room: =?UTF-8?B?cu+/vXPvv70=?=\n"), std::string::npos) << headers;
    // The time that is none, as found: 21 and U+FFFD.
    EXPECT_NE(headers.find("\nX-Date-Found: =?UTF-8?B?MjHvv70=?=\n"), std::string::npos) << headers;
    for (const char c : headers) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    EXPECT_EQ(mbox.substr(body + 2), "\x1B[2J\x07\n");
    // Nor is a value that reads as an encoded word decoded by a reader: in
    // a display name it is encoded itself, in an address quoted, its "="
    // a quoted pair.
    const std::string word = "=?UTF-8?Q?=1B?=";
    const std::string again = read_mode(ReadingMode::mbox, {frame("#K" + word + kAtId + "\n#K" + word + kAtHandle + "\n")}).out;
    EXPECT_NE(again.find("\nFrom: =?UTF-8?B?PT9VVEYtOD9RPz0xQj89?= <\"\\=?UTF-8?Q?=1B?=\"@talvern.invalid>\n"),
              std::string::npos)
        << again;
}

TEST(ReadingModes, AnAddressLongerThanAHeaderLineGoesWhole) {
    // A dot-atom ID of 300 letters and one that must be quoted: the whole
    // address in angle brackets, on a line of its own.
    const std::string atom(300, 'a');
    const std::string quoted = std::string(150, 'q') + " \"";
    const std::string mbox =
        read_mode(ReadingMode::mbox, {frame("#K" + atom + kAtId + "\n#Kbob" + kAtHandle + "\n") +
                                      frame("#K" + quoted + kAtId + "\n#Kbob" + kAtHandle + "\n")})
            .out;
    EXPECT_NE(mbox.find("From: \"bob\"\n <" + atom + "@talvern.invalid>\nMessage-ID"), std::string::npos) << mbox;
    EXPECT_NE(mbox.find("From: \"bob\"\n <\"" + std::string(150, 'q') + " \\\"\"@talvern.invalid>\nMessage-ID"),
              std::string::npos)
        << mbox;
    // An ID too long for any mail line (a tagged file's, up to a line of
    // 1023 bytes) is no address: the placeholder stands for it, and every
    // line stays within 998 octets.
    const std::string longest(1000, 'a');
    const std::string placed =
        read_mode(ReadingMode::mbox, {frame("#K" + longest + kAtId + "\n#Kbob" + kAtHandle + "\n")}).out;
    EXPECT_NE(placed.find("From: \"bob\" <nobody@talvern.invalid>\n"), std::string::npos) << placed;
    for (std::size_t at = 0, end; at < placed.size(); at = end + 1) {
        end = placed.find('\n', at);
        if (end == std::string::npos) end = placed.size();
        EXPECT_LE(end - at, 998u);
    }
}

TEST(ReadingModes, QuotedPrintableGivesTheTextBackInLinesAMailReaderTakes) {
    // Lines of every mix and length, so that each kind of byte comes at
    // every column: Japanese text (all bytes past 0x80 in UTF-8), ASCII,
    // blanks (at a line's end too), "=", "F", "." and "From " (at a line's
    // start and after a soft line break); a NUL makes it quoted-printable.
    struct Piece {
        std::string sjis, utf8;
    };
    const std::vector<Piece> pieces = {{kKonnichiwa, "こんにちは"}, {"ab", "ab"}, {" ", " "}, {"\t", "\t"},
                                       {"=", "="},                {"F", "F"},   {".", "."}, {"From ", "From "},
                                       {"\xB1", "ｱ"},             {kKonnichiwa + kKonnichiwa, "こんにちはこんにちは"}};
    std::string text = std::string("\0\n", 2), expected = std::string("\0\n", 2);
    unsigned seed = 1;
    for (int line = 0; line < 300; ++line) {
        const int count = line % 37;
        for (int k = 0; k < count; ++k) {
            seed = seed * 1103515245u + 12345u;
            const Piece& piece = pieces[(seed >> 16) % pieces.size()];
            text += piece.sjis;
            expected += piece.utf8;
        }
        text += "\n";
        expected += "\n";
    }
    const std::string mbox = read_mode(ReadingMode::mbox, {frame("", text)}).out;
    const std::string start = "Content-Transfer-Encoding: quoted-printable\n\n";
    ASSERT_NE(mbox.find(start), std::string::npos) << mbox;
    const std::string body = mbox.substr(mbox.find(start) + start.size());
    std::string decoded;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t end = body.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = body.substr(at, end - at);
        EXPECT_LE(line.size(), 76u) << line;
        EXPECT_FALSE(!line.empty() && (line[0] == 'F' || line[0] == '.')) << line;
        EXPECT_FALSE(!line.empty() && (line.back() == ' ' || line.back() == '\t')) << line;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                decoded += line[i];
            } else if (i + 1 < line.size()) {
                decoded += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
        }
        if (line.empty() || line.back() != '=') decoded += '\n';  // "=" at the end: a soft line break
        at = end + 1;
    }
    EXPECT_EQ(decoded, expected);
}

TEST(ReadingModes, AMailTooLongToWaitForIsTheSameHoweverTheFileIsRead) {
    // Over 256 KiB of text, quoted-printable on the way, in lines with a
    // blank every other byte (at a line's end too): reads of any size cut
    // it after a blank somewhere, and the mail stays byte for byte the same.
    std::string line;
    for (int i = 0; i < 100; ++i) line += "a ";
    std::string text;
    for (int i = 0; i < 1500; ++i) text += line + (i % 3 ? "\n" : "b\n");
    const std::string input = frame("", text);
    const std::string whole = read_mode(ReadingMode::mbox, {input}).out;
    ASSERT_NE(whole.find("quoted-printable"), std::string::npos);
    for (const std::size_t chunk : {7u, 1000u, 4093u, 65536u}) {
        EXPECT_EQ(read_mode(ReadingMode::mbox, {input}, true, chunk).out, whole) << chunk;
    }
}

TEST(ReadingModes, ValuesAtTheirLongestGiveWholeHeadersWithinTheFold) {
    // Every value 1020 bytes of half-width katakana: three UTF-8 bytes each.
    const std::string v(1020, '\xB1');
    std::string tags = "#T" + v + "\n";
    for (const std::string& at : {kAtForum, kAtRoom, kAtNumber, kAtTitle, kAtId, kAtHandle}) tags += "#K" + v + at + "\n";
    tags += "#K\x1B" + v + "\n#K" + v + kAtTime + "\n#K" + v + kAtComment + "\n";
    const std::string mbox = read_mode(ReadingMode::mbox, {frame(tags, "body\n")}).out;
    std::size_t at = 0;
    while (at < mbox.size()) {
        const std::size_t end = mbox.find('\n', at);
        EXPECT_LE(end - at, 78u) << mbox.substr(at, 100);
        at = end + 1;
    }
    EXPECT_NE(mbox.find("From: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(mbox.find("<nobody@talvern.invalid>\n"), std::string::npos);  // an ID of no ASCII
    EXPECT_NE(mbox.find("MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                        "Content-Transfer-Encoding: 8bit\n\nbody\n"),
              std::string::npos);
}

TEST(ReadingModes, LongSubjectsFoldIntoEncodedWordsOfWholeCharacters) {
    std::string title;
    for (int i = 0; i < 40; ++i) title += kKonnichiwa;
    const std::string mbox = read_mode(ReadingMode::mbox, {frame("#T" + title + "\n")}).out;
    const std::size_t start = mbox.find("Subject:");
    const std::size_t end = mbox.find("\nMessage-ID");
    const std::string subject = mbox.substr(start, end - start);
    std::size_t lines = 1;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        if (subject[i] != '\n') continue;
        ++lines;
        EXPECT_EQ(subject[i + 1], ' ');
    }
    EXPECT_GT(lines, 5u);
    // Each word holds whole characters: 3 bytes each, so 4 base64 letters
    // to a character and no padding.
    EXPECT_EQ(subject.find('='), subject.find("=?"));
    EXPECT_EQ(subject.find("=?="), std::string::npos);
}

TEST(ReadingModes, ALogIsConvertedOnTheWayAndGivesItsTaggedFilesMessages) {
    std::string log;
    {
        std::FILE* f = std::fopen(TALVERN_SOURCE_DIR "/examples/conference.log", "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) log.append(buffer, n);
        std::fclose(f);
    }
    const std::string from_log = read_mode(ReadingMode::list, {log}, false).out;
    const std::string from_tagged = read_mode(ReadingMode::list, {convert(log)}).out;
    EXPECT_EQ(from_log, from_tagged);
    EXPECT_EQ(read_mode(ReadingMode::check, {log}, false).result.messages, 6);
}

}  // namespace
