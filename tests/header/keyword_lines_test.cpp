// "#T", "#F" and "#K" lines: values, their limits, and -D.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/frame_fixture.h"
#include "support/harness.h"

namespace {

using namespace talvern_test;

// A heading that sets forum FPC and room 雑談 (chat).
const std::string kChat = "\x8E\x47\x92\x6B";
const std::string kChatHeading = "- FPC  MES(01):" + kChat + " 12/34567 -\n";
const std::string kForumLine = "#K\x82\x65\x82\x6F\x82\x62" + kAtForum + "\n";
const std::string kRoomLine = "#K" + kChat + kAtRoom + "\n";

// The tag lines that the converter writes for a frame, between "#W80" and
// the header line; `second` is the line after the header.
std::string tags(const std::string& header, const std::string& second, std::vector<std::string> args = {}) {
    const std::string out = convert(kFpcHeading + header + second, args);
    const std::string open = dos(kFpcHeading + "#S\n#W80\n");
    const std::size_t end = out.find(dos(header + second));
    EXPECT_EQ(out.compare(0, open.size(), open), 0) << out;
    EXPECT_NE(end, std::string::npos) << out;
    return out.substr(open.size(), end - open.size());
}

// The lines of the worked message, each on its own.
std::vector<std::string> worked_lines() {
    return {"#T" + kKonnichiwa + "\n",
            kForumLine,
            kRoomLine,
            "#K" + full_width_digits("001") + kAtNumber + "\n",
            "#K" + kKonnichiwa + kAtTitle + "\n",
            "#KABC01234" + kAtId + "\n",
            "#K" + kYamada + kAtHandle + "\n",
            "#K\x1B" "19920315\n",
            "#K1234" + kAtTime + "\n",
            "#K" + full_width_digits("000") + kAtComment + "\n"};
}

TEST(KeywordLines, EachCategoryWordLeavesOutItsOwnLine) {
    const std::vector<std::pair<std::string, int>> cases = {
        {kForumWord, 1}, {kRoomWord, 2}, {kNumberWord, 3}, {kTitleWord, 4}, {kIdWord, 5},
        {kHandleWord, 6}, {kDateWord, 7}, {kTimeWord, 8}, {kCommentWord, 9},
        {"", -1}, {"ID", -1}, {"x", -1}, {kForumWord + kRoomWord, -1},
    };
    for (const auto& c : cases) {
        std::string expected;
        const std::vector<std::string> lines = worked_lines();
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            if (i != c.second) expected += lines[i];
        }
        const std::string out = convert(kChatHeading + kHeader + kSecond, {"-D" + c.first});
        EXPECT_EQ(out, dos(kChatHeading + "#S\n#W80\n" + expected + kHeader + kSecond + "#E\n")) << c.second;
    }
}

TEST(KeywordLines, TitleAndFTextOptions) {
    EXPECT_EQ(tags(kHeader, kSecond, {"-T", "-F"}).substr(0, 8), dos("#T\n#F\n"));
    EXPECT_EQ(tags(kHeader, kSecond, {"-T\x82\xA0", "-Fa\nb"}).substr(0, 14), dos("#T\x82\xA0\n#Fa\nb\n"));
    // Without a -T the title line takes the whole title, 45 bytes here, and
    // the title value its first 40, cut inside a character if need be.
    const std::string title = "a" + std::string(22, '\x82') + std::string(22, '\xA0');
    const std::string header = kHeader.substr(0, 38) + title + "\n";
    const std::vector<std::string> lines = lines_of(tags(header, "\n"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "#T" + title);
    EXPECT_EQ(line_ending_with(tags(header, "\n"), kAtTitle), "#K" + title.substr(0, 40) + kAtTitle);
}

TEST(KeywordLines, NoNameNoLine) {
    const std::string out = convert(kHeader + kSecond);
    EXPECT_EQ(line_ending_with(out, kAtForum), "");
    EXPECT_EQ(line_ending_with(out, kAtRoom), "");
}

TEST(KeywordLines, HandleDropsTrailingSpacesCharacterByCharacter) {
    const std::string lead_last = "ABCDEFGHIJKLMNO\x82";  // a lead byte in the last place
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(16, ' '), ""},
        {"ABC" + std::string(13, ' '), "ABC"},
        {" A B" + std::string(12, ' '), " A B"},
        {kYamada + kIdeographicSpace + kYamada + std::string(4, ' '), kYamada + kIdeographicSpace + kYamada},
        {kYamada + kIdeographicSpace + kIdeographicSpace + " " + kIdeographicSpace + "   ", kYamada},
        {" \x81\x40\x81\x40\x40" + std::string(10, ' '), " \x81\x40\x81\x40\x40"},  // "@" after 　 is no space
        {"\x81" "\x40" "A" "\x82\x81\x40" + std::string(10, ' '), "\x81\x40" "A" "\x82\x81\x40"},  // ａ then @
        {"\xB1\xB2 " + std::string(13, ' '), "\xB1\xB2"},  // half-width katakana are single bytes
        // The last byte that is not a blank on either side of the field's middle.
        {"X" + std::string(15, ' '), "X"},
        {"ABCDEFGH" + std::string(8, ' '), "ABCDEFGH"},
        {"ABCDEFGHI" + std::string(7, ' '), "ABCDEFGHI"},
        {std::string(15, ' ') + "X", std::string(15, ' ') + "X"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& c : cases) {
        const std::string header = kHeader.substr(0, 20) + c.first + "  " + kKonnichiwa + "\n";
        EXPECT_EQ(line_ending_with(tags(header, "\n"), kAtHandle), "#K" + c.second + kAtHandle) << c.second;
    }
    // The character that begins in the last place takes the byte behind the
    // field: a 17-byte value.
    const std::string header = kHeader.substr(0, 20) + lead_last + "\xA0" + " " + kKonnichiwa + "\n";
    EXPECT_EQ(line_ending_with(tags(header, "\n"), kAtHandle), "#K" + lead_last + "\xA0" + kAtHandle);
}

TEST(KeywordLines, SecondLineValues) {
    struct Case {
        std::string second;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {"       05/01/02 03:04  123\n",
         "#K\x1B" "20050102\n#K0304" + kAtTime + "\n#K" + full_width_digits("123") + kAtComment + "\n"},
        {"       68/12/31 23:59  x789\n", "#K\x1B" "20681231\n#K2359" + kAtTime + "\n"},
        {"       69/01/01 00:00  \x82\x50\x82\n", "#K\x1B" "19690101\n#K0000" + kAtTime + "\n"},
        {"       00/99/99 ab:cd  9\n",
         "#K\x1B" "20009999\n#Kabcd" + kAtTime + "\n#K" + full_width_digits("9") + kAtComment + "\n"},
        {"       92/03/15 1\n", "#K\x1B" "19920315\n#K1" + kAtTime + "\n"},
        {"       92/03/15", "#K\x1B" "19920315\n#K" + kAtTime + "\n"},
        {"       92/03/15 12:34  1 \n",
         "#K\x1B" "19920315\n#K1234" + kAtTime + "\n#K" + full_width_digits("1") + "\x81\x40" + kAtComment + "\n"},
        // A comment byte without a full-width form goes out as itself.
        {"       92/03/15 12:34  1\x82\xA0\n",
         "#K\x1B" "19920315\n#K1234" + kAtTime + "\n#K" + full_width_digits("1") + "\x82\xA0" + kAtComment + "\n"},
        {std::string("       92/03/15 1\0:\0\0  1\0x\n", 27),
         std::string("#K\x1B" "19920315\n#K1\0\0\0", 18) + kAtTime + "\n#K" + full_width_digits("1") +
             std::string("\0\x82\x98", 3) + kAtComment + "\n"},
        {"       92/03/1x 12:34  000\n", ""},
    };
    const std::string tail = "#K" + kKonnichiwa + kAtTitle + "\n#KABC01234" + kAtId + "\n#K" + kYamada + kAtHandle + "\n";
    for (const Case& c : cases) {
        const std::string out = tags(kHeader, c.second);
        ASSERT_GE(out.size(), dos(tail).size());
        const std::size_t at = out.find(dos(tail));
        ASSERT_NE(at, std::string::npos) << c.second;
        EXPECT_EQ(out.substr(at + dos(tail).size()), dos(c.lines)) << c.second;
    }
}

TEST(KeywordLines, LayoutFourNumbersAreFiveBytes) {
    const std::string header = "01234/00009 ID345678  " + std::string("HANDLE") + std::string(10, ' ') + " TITLE\n";
    const std::string second = "xxxxxxx96/11/30 08:15  12345\n";
    EXPECT_EQ(tags(header, second),
              dos("#TTITLE\n#K\x82\x65\x82\x6F\x82\x62" + kAtForum + "\n#K" + full_width_digits("01234") + kAtNumber +
                  "\n#KTITLE" + kAtTitle + "\n#KID345678" + kAtId + "\n#KHANDLE" + kAtHandle + "\n#K\x1B" "19961130\n#K0815" +
                  kAtTime + "\n#K" + full_width_digits("12345") + kAtComment + "\n"));
}

TEST(KeywordLines, ShortHeaderGivesShortValues) {
    const std::string numbers = "#K" + full_width_digits("123") + kAtNumber + "\n";
    const std::string forum = "#K\x82\x65\x82\x6F\x82\x62" + kAtForum + "\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"123/456 \n", "#T\n" + forum + numbers + "#K" + kAtTitle + "\n#K" + kAtId + "\n#K" + kAtHandle + "\n"},
        {"123/456   ABC\n", "#T\n" + forum + numbers + "#K" + kAtTitle + "\n#KABC" + kAtId + "\n#K" + kAtHandle + "\n"},
        {"123/456   ABC01234  AB \x82\n",
         "#T\n" + forum + numbers + "#K" + kAtTitle + "\n#KABC01234" + kAtId + "\n#KAB \x82" + kAtHandle + "\n"},
        {"123/456   ABC01234  HANDLEHANDLE123\x82\n",
         "#T\n" + forum + numbers + "#K" + kAtTitle + "\n#KABC01234" + kAtId + "\n#KHANDLEHANDLE123\x82" + kAtHandle + "\n"},
        {"123/456   ABC01234  HANDLEHANDLE12 x  T\n", "#TT\n" + forum + numbers + "#KT" + kAtTitle +
                                                        "\n#KABC01234" + kAtId + "\n#KHANDLEHANDLE12 x" + kAtHandle + "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(tags(c.first, "\n"), dos(c.second)) << c.first;
}

}  // namespace
