// Message frames: what opens, fills and closes them, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/frame_fixture.h"
#include "support/harness.h"

namespace {

using namespace talvern_test;

TEST(Framing, WorkedMessageGivesTheWholeFrame) {
    EXPECT_EQ(convert(kFpcHeading + kHeader + kSecond + "text\n"),
              dos(kFpcHeading + kHeaderTags + kSecondTags + kHeader + kSecond + "text\n#E\n"));
}

TEST(Framing, FrameOrderWithOptions) {
    const std::string out = convert(kFpcHeading + kHeader + kSecond, {"-W72", "-Ka b", "-K", "-Fsource", "-Tfixed"});
    const std::string tags = "#S\n#W72\n#Tfixed\n#Fsource\n" + kHeaderTags.substr(kHeaderTags.find("#K"));
    EXPECT_EQ(out, dos(kFpcHeading + tags + kSecondTags + "#Ka b\n#K\n" + kHeader + kSecond + "#E\n"));
}

TEST(Framing, WidthInPlainDecimal) {
    for (const char* width : {"1", "9", "10", "99", "100", "999", "1000", "9999", "10000", "32767"}) {
        const std::string out = convert(kHeader, {std::string("-W") + width});
        EXPECT_EQ(out.substr(0, out.find("#T")), dos(std::string("#S\n#W") + width + "\n")) << width;
    }
}

TEST(Framing, SecondLineWithoutDateStillBelongsToTheFrame) {
    expect_conversions({{"an empty second line", kFpcHeading + kHeader + "\n" + "body\n",
                         kFpcHeading + kHeaderTags + "#Kx\n" + kHeader + "\nbody\n#E\n"}},
                       {"-Kx"});
    // A second header line is never a header, nor a body line: no
    // service-line test; but like every copied line it gets a blank before
    // its "#".
    expect_conversions({
        {"blank before #", kFpcHeading + kHeader + "#CCS(N)>\n", kFpcHeading + kHeaderTags + kHeader + " #CCS(N)>\n#E\n"},
        {"no service line", kFpcHeading + kHeader + "CCS(N)>GO\nstill inside\n",
         kFpcHeading + kHeaderTags + kHeader + "CCS(N)>GO\nstill inside\n#E\n"},
    });
}

// No line of the log passes for a tag line: a second header line or a last
// line that begins with "#" gets the blank a body line gets, in a frame
// with -K lines and without.
TEST(Framing, NoCopiedLinePassesForATag) {
    for (const bool extra : {false, true}) {
        const std::string k = extra ? "#Kx\n#Ky\n" : "";
        const std::string opened = kFpcHeading + kHeaderTags + k + kHeader;
        std::vector<ConversionCase> cases;
        for (const char* text : {"#E", "#S", "#K x", "#"}) {
            const std::string t = text;
            cases.push_back({"a second line", kFpcHeading + kHeader + t + "\nbody\n", opened + " " + t + "\nbody\n#E\n"});
            cases.push_back({"an unterminated second line", kFpcHeading + kHeader + t + "  ", opened + " " + t + "\n#E\n"});
        }
        const std::string frame = kFpcHeading + kHeaderTags + kSecondTags + k + kHeader + kSecond;
        cases.push_back({"the last line in a message", kFpcHeading + kHeader + kSecond + "#E  ", frame + " #E\n#E\n"});
        cases.push_back({"the last line outside", "a\n#E", "a\n #E\n"});
        SCOPED_TRACE(extra ? "with -K" : "without -K");
        expect_conversions(cases, extra ? std::vector<std::string>{"-Kx", "-Ky"} : std::vector<std::string>{});
    }
    // Option texts are the user's own, written as typed: a line feed in a
    // -K text makes a tag line of the user's.
    EXPECT_EQ(convert(kFpcHeading + kHeader + kSecond, {"-Ka\n#Kb"}),
              dos(kFpcHeading + kHeaderTags + kSecondTags + "#Ka\n#Kb\n" + kHeader + kSecond + "#E\n"));
}

TEST(Framing, HeaderAsSecondLineGetsNoFrameOfItsOwn) {
    const std::string again = "002/005   ABC01234  x\n";
    const std::string out = convert(kFpcHeading + kHeader + again + "body\n");
    EXPECT_EQ(out, dos(kFpcHeading + kHeaderTags + kHeader + again + "body\n#E\n"));
}

TEST(Framing, NextHeaderClosesTheOpenMessage) {
    const std::string out = convert(kFpcHeading + kHeader + kSecond + "one\n" + kHeader + kSecond + "two\n");
    const std::string frame = kHeaderTags + kSecondTags + kHeader + kSecond;
    EXPECT_EQ(out, dos(kFpcHeading + frame + "one\n#E\n" + frame + "two\n#E\n"));
}

TEST(Framing, DeletedMessageClosesButOpensNothing) {
    const std::string deleted = "002/005   ABC01234  " + std::string(18, ' ') + kPosterDeletion + "\n";
    const std::string last = deleted.substr(0, deleted.size() - 1) + "   ";
    expect_conversions({
        {"inside a message", kFpcHeading + kHeader + kSecond + "one\n" + deleted + "after\n",
         kFpcHeading + kHeaderTags + kSecondTags + kHeader + kSecond + "one\n#E\n" + deleted + "after\n"},
        {"outside a message", deleted + "after\n", deleted + "after\n"},
        // Unterminated at the end: through the final-line step, outside a frame.
        {"the last line", kFpcHeading + kHeader + kSecond + last,
         kFpcHeading + kHeaderTags + kSecondTags + kHeader + kSecond + "#E\n" + deleted},
    });
}

TEST(Framing, TwentyEightKeywordLinesInOrder) {
    std::vector<std::string> args;
    std::string lines;
    for (int i = 1; i <= 30; ++i) {
        args.push_back("-K" + std::to_string(i));
        if (i <= 28) lines += "#K" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(convert(kFpcHeading + kHeader + kSecond, args),
              dos(kFpcHeading + kHeaderTags + kSecondTags + lines + kHeader + kSecond + "#E\n"));
}

// Where the input ends inside a frame, each input line is still written
// once and every tag line starts a line.
TEST(Framing, InputEndingInsideTheHeaderLines) {
    const std::string unterminated = kHeader.substr(0, kHeader.size() - 1);
    expect_conversions({
        {"header is the last line", kFpcHeading + kHeader, kFpcHeading + kHeaderTags + kHeader + "#E\n"},
        {"header last, after an open message", kFpcHeading + kHeader + kSecond + kHeader,
         kFpcHeading + kHeaderTags + kSecondTags + kHeader + kSecond + "#E\n" + kHeaderTags + kHeader + "#E\n"},
        {"header then Ctrl-Z", kFpcHeading + kHeader + "\x1a" + kSecond, kFpcHeading + kHeaderTags + kHeader + "#E\n"},
        {"unterminated header", kFpcHeading + unterminated,
         kFpcHeading + kHeaderTags + unterminated + "\n#E\n"},
        {"unterminated dated second line", kFpcHeading + kHeader + "       92/03/15 12:34  000   ",
         kFpcHeading + kHeaderTags + kSecondTags + kHeader + "       92/03/15 12:34  000\n#E\n"},
        {"unterminated blank second line", kFpcHeading + kHeader + "   ",
         kFpcHeading + kHeaderTags + kHeader + "#E\n"},
        {"second line cut by Ctrl-Z", kFpcHeading + kHeader + "tail  \x1a more\n",
         kFpcHeading + kHeaderTags + kHeader + "tail\n#E\n"},
    });
    expect_conversions({{"-K lines before an unterminated second line", kFpcHeading + kHeader + "       92/03/15 12:34  000",
                         kFpcHeading + kHeaderTags + kSecondTags + "#Kk\n" + kHeader + "       92/03/15 12:34  000\n#E\n"}},
                       {"-Kk"});
}

}  // namespace
