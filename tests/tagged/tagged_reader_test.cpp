// Tagged files read back: broken frames named by line, the keyword lines
// by their place, and every message of a conversion read back as it was
// written, whatever the pieces the bytes come in.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/sjis.h"
#include "tagged/tagged_reader.h"

namespace {

using namespace talvern_test;
using talvern::BrokenFrame;
using talvern::MessageLine;
using talvern::TaggedMessage;

struct ReadMessage {
    long long line = 0;
    long long log_line = 0;
    std::string width, title, f_text;
    std::vector<std::string> keywords;  // "" where absent, else "=" and the value
    std::vector<std::string> extras;
    std::vector<std::string> header_lines;
    std::vector<std::string> text;
    bool closed = false;
};

struct Problem {
    BrokenFrame how;
    long long line;
    bool operator==(const Problem& o) const { return how == o.how && line == o.line; }
};

struct Read {
    std::vector<ReadMessage> messages;
    std::vector<Problem> problems;
    bool in_line = false;
};

std::string value_of(const talvern::TagValue& v) {
    return v.present ? "=" + std::string(reinterpret_cast<const char*>(v.bytes), v.length) : "";
}

// Reads the tagged bytes in pieces of `piece`; without `text` the reader is
// given no line event (and passes over the text).
Read read_back(const std::string& tagged, std::size_t piece = ~std::size_t{0}, bool text = true) {
    auto reader = std::make_unique<talvern::TaggedReader>();
    Read read;
    const talvern::TaggedEvents events{
        &read,
        [](void* c, const TaggedMessage& m) {
            ReadMessage r;
            r.line = m.line;
            r.log_line = m.log_line;
            r.width = value_of(m.width);
            r.title = value_of(m.title);
            r.f_text = value_of(m.f_text);
            for (const auto& k : m.keywords) r.keywords.push_back(value_of(k));
            for (int i = 0; i < m.extra_count; ++i) r.extras.push_back(value_of(m.extras[i]).substr(1));
            static_cast<Read*>(c)->messages.push_back(r);
        },
        [](void* c, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
            Read& into = *static_cast<Read*>(c);
            auto& lines = kind == MessageLine::text ? into.messages.back().text : into.messages.back().header_lines;
            if (!into.in_line) lines.emplace_back();
            lines.back().append(reinterpret_cast<const char*>(bytes), n);
            into.in_line = !ends;
        },
        [](void* c, const TaggedMessage&, bool closed) { static_cast<Read*>(c)->messages.back().closed = closed; },
        [](void* c, BrokenFrame how, long long line) { static_cast<Read*>(c)->problems.push_back({how, line}); },
    };
    talvern::TaggedEvents given = events;
    if (!text) given.line = nullptr;
    talvern::start_tagged_reader(*reader, given);
    for (std::size_t at = 0; at < tagged.size(); at += piece) {
        const std::size_t n = std::min(piece, tagged.size() - at);
        talvern::read_tagged_bytes(*reader, reinterpret_cast<const std::uint8_t*>(tagged.data()) + at, n);
    }
    talvern::finish_tagged_reader(*reader);
    return read;
}

TEST(TaggedReader, BrokenFramesAreNamedByLineAndReadingGoesOnAtTheNextS) {
    struct Case {
        const char* name;
        std::string tagged;  // LF lines
        std::vector<Problem> problems;
        std::size_t messages;
    };
    const std::string frame = "#S\n#W80\n#Tt\nheader\nsecond\ntext\n#E\n";
    const std::vector<Case> cases = {
        {"whole frames", "log\n" + frame + "between\n" + frame, {}, 2},
        // An earlier tool copied a log's own "#" lines without the blank.
        {"a log's #E copied bare", "#S\n#W80\n#Tt\nheader\nsecond\n#Eight\nmore\n#E\n" + frame,
         {{BrokenFrame::tag_line_in_text, 6}}, 2},
        {"a log's lone #E ends the frame early", "#S\n#W80\nheader\nsecond\n#E\nrest\n#E\n",
         {{BrokenFrame::tag_line_outside, 7}}, 1},
        {"a frame not closed", "x\n#S\n#W80\nheader\ntext\n", {{BrokenFrame::not_closed, 2}}, 1},
        {"not closed, the tag lines alone", "#S\n#W80", {{BrokenFrame::not_closed, 1}}, 1},
        {"a tag line outside", "log\n#K\xE2\x80\x94\nlog\n" + frame, {{BrokenFrame::tag_line_outside, 2}}, 1},
        {"#S inside a frame", "#S\n#W80\nheader\n#S\n#W80\nheader\n#E\n", {{BrokenFrame::opened_in_frame, 4}}, 2},
        {"#S among the tag lines", "#S\n#W80\n#S\n#W80\nheader\n#E\n", {{BrokenFrame::opened_in_frame, 3}}, 2},
        {"lines after a break are passed over up to #S", "#S\nh\ns\n#x\n#E\n#K\n" + frame,
         {{BrokenFrame::tag_line_in_text, 4}}, 2},
    };
    for (const Case& c : cases) {
        for (const bool crlf : {false, true}) {
            for (const bool text : {true, false}) {
                for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{3}}) {
                    const Read read = read_back(crlf ? dos(c.tagged) : c.tagged, piece, text);
                    EXPECT_EQ(read.problems, c.problems) << c.name;
                    EXPECT_EQ(read.messages.size(), c.messages) << c.name;
                }
            }
        }
    }
}

TEST(TaggedReader, KeywordLinesAreKnownByTheirPlaceAndTheRestAreExtraLines) {
    const std::string tagged = dos(
        "#S\n#W72\n#Ttitle\n#Fff\n#Kroom" + kAtRoom + "\n#K007" + kAtNumber + "\n#K\x1B" "19960512\n#Kxyz" +
        kAtTime + "\n#Kextra" + kAtNumber + "\n#Kplain\n#K\n#Kend" + kAtComment + "\nheader\nsecond\nbody\n#E\n");
    const Read read = read_back(tagged);
    ASSERT_EQ(read.messages.size(), 1u);
    const ReadMessage& m = read.messages[0];
    EXPECT_EQ(m.width, "=72");
    EXPECT_EQ(m.title, "=title");
    EXPECT_EQ(m.f_text, "=ff");
    const std::vector<std::string> keywords = {"", "=room", "=007", "", "", "", "=19960512", "=xyz", ""};
    EXPECT_EQ(m.keywords, keywords);
    // Out of order: a number after the time is a -K line, and so is every
    // "#K" line after it, a category word at its end or not.
    const std::vector<std::string> extras = {"extra" + kAtNumber, "plain", "", "end" + kAtComment};
    EXPECT_EQ(m.extras, extras);
    EXPECT_EQ(m.header_lines, (std::vector<std::string>{"header", "second"}));
    EXPECT_EQ(m.text, std::vector<std::string>{"body"});
    EXPECT_TRUE(m.closed);
}

// A log of known messages: forum and room headings, message headers with
// their second lines, text lines with "#" lines, NULs, lone CRs and lines
// over 1023 bytes among them.
struct KnownMessage {
    std::string number, id, handle, title, date, time, comment;
    std::vector<std::string> text;
};

std::string full_width_digits(const std::string& digits) {
    std::string out;
    for (const char d : digits) out += std::string{'\x82', static_cast<char>(0x4F + (d - '0'))};
    return out;
}

TEST(TaggedReader, ReadsBackEveryMessageTheConversionWrote) {
    std::vector<KnownMessage> known;
    std::string log = "login\r\n- FPCTEST  MES(01):" + kYamada + " 01/01234 -\r\n";
    unsigned x = 12345;
    auto next = [&x](unsigned n) { return (x = x * 1103515245u + 12345u) / 65536 % n; };
    for (int i = 0; i < 60; ++i) {
        KnownMessage m;
        m.number = std::string(1, static_cast<char>('0' + i / 100)) + static_cast<char>('0' + i / 10 % 10) +
                   static_cast<char>('0' + i % 10);
        m.id = "ABC" + std::to_string(10000 + i);
        // Handles and titles that begin with ESC, as the date line's value
        // does, among them one of eight digits.
        static const std::string kEscHandles[] = {"\x1B" "19960512", "\x1B[31mred"};
        m.handle = i % 5 == 4 ? kEscHandles[i % 2] : i % 3 ? kYamada : "GAMER";
        m.title = i % 7 == 6 ? "\x1B]2;title\x07" : i % 4 ? kKonnichiwa + " #" + std::to_string(i) : "Re: x";
        m.date = std::to_string(90 + i % 9) + "/0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10);
        m.time = "2" + std::to_string(i % 4) + ":" + std::to_string(10 + i % 50);
        m.comment = "00" + std::to_string(i % 10);
        const unsigned lines = next(5);
        for (unsigned l = 0; l < lines; ++l) {
            switch (next(6)) {
            case 0: m.text.push_back("#E"); break;
            case 1: m.text.push_back(std::string(next(3000) + 1, 'w') + kKonnichiwa); break;
            case 2: m.text.push_back(std::string("nul\0byte", 8)); break;
            case 3: m.text.push_back(""); break;
            default: m.text.push_back(kKonnichiwa + " line " + std::to_string(l)); break;
            }
        }
        std::string handle_field = m.handle + std::string(16 - m.handle.size(), ' ');
        log += m.number + "/999   " + m.id + "  " + handle_field + "  " + m.title + "\r\n";
        log += "       " + m.date + " " + m.time + "  " + m.comment + "\r\n";
        for (const std::string& t : m.text) log += t + "\r\n";
        log += "CCS(N)>\r\n";
        known.push_back(m);
    }
    struct Options {
        std::vector<std::string> args;
        bool has_number;
        std::vector<std::string> extras;
    };
    const std::vector<Options> runs = {
        {{}, true, {}},
        {{"-D" + kNumberWord, "-Kone", "-K" + std::string("two") + kAtTitle, "-W40"}, false, {"one", "two" + kAtTitle}},
    };
    for (const Options& o : runs) {
        const std::string tagged = convert(log, o.args);
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}}) {
            const Read read = read_back(tagged, piece);
            EXPECT_TRUE(read.problems.empty());
            ASSERT_EQ(read.messages.size(), known.size());
            for (std::size_t i = 0; i < known.size(); ++i) {
                const KnownMessage& k = known[i];
                const ReadMessage& m = read.messages[i];
                SCOPED_TRACE(i);
                EXPECT_TRUE(m.closed);
                EXPECT_EQ(m.title, "=" + k.title);
                EXPECT_EQ(m.keywords[talvern::kNumber], o.has_number ? "=" + full_width_digits(k.number) : "");
                EXPECT_EQ(m.keywords[talvern::kId], "=" + k.id);
                EXPECT_EQ(m.keywords[talvern::kHandle], "=" + k.handle);
                EXPECT_EQ(m.keywords[talvern::kDate],
                          "=19" + k.date.substr(0, 2) + k.date.substr(3, 2) + k.date.substr(6, 2));
                EXPECT_EQ(m.keywords[talvern::kTime], "=" + k.time.substr(0, 2) + k.time.substr(3, 2));
                EXPECT_EQ(m.keywords[talvern::kComment], "=" + full_width_digits(k.comment));
                EXPECT_EQ(m.extras, o.extras);
                ASSERT_EQ(m.text.size(), k.text.size());
                for (std::size_t l = 0; l < k.text.size(); ++l) {
                    // The conversion's blank before a "#" line is the text's.
                    EXPECT_EQ(m.text[l], (k.text[l][0] == '#' ? " " : "") + k.text[l]);
                }
            }
        }
    }
}

TEST(TaggedReader, LinesOfALogAreCountedWithoutTheTagLines) {
    const std::string log = "one\r\ntwo\r\n001/001   ABC01234  handle            title\r\n"
                            "       96/05/12 21:34  000\r\ntext\r\nCCS(N)>\r\n002/002   ABC01234  h  t\r\n";
    const Read read = read_back(convert(log));
    ASSERT_EQ(read.messages.size(), 2u);
    EXPECT_EQ(read.messages[0].log_line, 3);
    EXPECT_EQ(read.messages[1].log_line, 7);
    EXPECT_EQ(read.messages[0].line, 3);
}

TEST(TaggedReader, RunsOfManyShortLinesAreCountedWhetherReadOrPassedOver) {
    // More LFs in a few kilobytes than a byte can count.
    const std::string tagged = std::string(5000, '\n') + "#S\n#W80\nh1\nh2\n" + std::string(3000, '\n') +
                               "#E\n" + std::string(700, '\n') + "#S\n#W80\nh\n#E\n";
    for (const std::size_t piece : {~std::size_t{0}, std::size_t{4093}, std::size_t{7}}) {
        for (const bool text : {true, false}) {
            const Read read = read_back(tagged, piece, text);
            ASSERT_EQ(read.messages.size(), 2u) << piece << text;
            EXPECT_EQ(read.messages[0].line, 5001) << piece << text;
            EXPECT_EQ(read.messages[0].log_line, 5001) << piece << text;
            EXPECT_EQ(read.messages[1].line, 8706) << piece << text;
            EXPECT_EQ(read.messages[1].log_line, 8703) << piece << text;
        }
    }
}

TEST(TaggedReader, AnyLineLengthAndBareCrsComeThroughInPieces) {
    const std::string long_line(100000, 'x');
    const std::string tagged = "#S\r\n#T" + std::string(5000, 't') + "\r\nh\r\ns\r\n" + long_line + "\r\na\rb\r\r\nlast";
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{4095}}) {
        const Read read = read_back(tagged, piece);
        ASSERT_EQ(read.messages.size(), 1u);
        const ReadMessage& m = read.messages[0];
        // A tag value longer than its room is cut there.
        EXPECT_EQ(m.title, "=" + std::string(talvern::kTagValueBytes, 't'));
        EXPECT_EQ(m.text, (std::vector<std::string>{long_line, "a\rb\r", "last"}));
        EXPECT_EQ(read.problems, (std::vector<Problem>{{BrokenFrame::not_closed, 1}}));
    }
}

}  // namespace
