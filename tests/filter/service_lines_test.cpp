// Service lines end the open message; headings set the forum and room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/conversion_state.h"
#include "filter/heading_capture.h"
#include "support/bytes.h"
#include "support/frame_fixture.h"
#include "support/harness.h"
#include "support/line_util.h"

namespace {

using namespace talvern_test;

const std::string kChat = "\x8E\x47\x92\x6B";  // 雑談
// Input that leaves a message open. kFrame is what it converts to, with both groups of tag lines
// moved ahead of the header and no "#E" yet, so each test adds the "#E" where it expects the
// close.
const std::string kOpen = kFpcHeading + kHeader + kSecond + "text\n";
const std::string kFrame = kFpcHeading + kHeaderTags + kSecondTags + kHeader + kSecond + "text\n";

TEST(ServiceLines, ServiceLinesCloseTheMessage) {
    // The flag says whether the line closes the message. Near misses sit beside matches: after the
    // prompt, "MES 1" closes but a bare "MES" does not, and "SEND O" closes but "SEND ok" does
    // not. Matching starts at the first byte and heeds case, so " CCS(N)>" and "ccs(n)>GO" remain
    // body text.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"CCS(N)>MES 3\n", true},
        {"CCS(N)>\n", true},
        {kConference + " \x82\xA0\n", true},
        {kConference + "\n", false},
        {kConference + "\x82\xA0\n", false},
        {kDownloadEnd + "\n", true},
        {kPrompt + "GO FPC\n", true},
        {kPrompt + "GO\n", false},
        {kPrompt + "MES 1\n", true},
        {kPrompt + "MES\n", false},
        {kPrompt + "SEND OK\n", true},
        {kPrompt + "SEND O\n", true},
        {kPrompt + "SEND ok\n", false},
        {kPrompt + "SEND\n", false},
        {kRoomHeading + "  " + kPostCount + "\n", true},
        {kRoomHeading + "\n", true},
        {"- ABC1  MES(xy):room 93/04/15 -\n", true},
        {"- AB_1  MES(xy):room 93/04/15 -\n", false},
        {"ccs(n)>GO\n", false},
        {"CCS(N)\n", false},
        {">GO x\n", false},
        {" CCS(N)>\n", false},
        {"CCS", false},
        {"#CCS(N)>\n", false},
    };
    for (const auto& c : cases) {
        // A copied line that begins with "#" gets a blank in front so that it cannot pass for a
        // tag line. Only the "#CCS(N)>" row needs it.
        const std::string copied = (c.first[0] == '#' ? " " : "") + c.first;
        // A closing line lands behind the "#E", and "more" then follows outside the frame.
        // Otherwise both stay in the body and the "#E" comes at the end of the input. The "CCS"
        // row has no line feed, so it joins the next text as "CCSmore".
        const std::string closed = c.second ? "#E\n" + copied + "more\n" : copied + "more\n#E\n";
        EXPECT_EQ(convert(kOpen + c.first + "more\n"), dos(kFrame + closed)) << c.first;
    }
}

// With no message open, service lines are copied and add no "#E", which is why the second of two
// in a row leaves just the first one's "#E". The unterminated line loses its trailing blanks,
// gains a line end and stays inside the frame.
TEST(ServiceLines, OutsideAMessageNothingIsClosed) {
    expect_conversions({
        {"no message", "CCS(N)>\nCCS(N)>MES\n", "CCS(N)>\nCCS(N)>MES\n"},
        {"one #E for two", kOpen + "CCS(N)>1\nCCS(N)>2\nafter\n", kFrame + "#E\nCCS(N)>1\nCCS(N)>2\nafter\n"},
        // The last line without a line feed never reaches the filter.
        {"the last line", kOpen + "CCS(N)>BYE  ", kFrame + "CCS(N)>BYE\n#E\n"},
    });
}

// Takes the length from the field rather than looking for a terminator, so a name that holds a
// NUL, such as "a\0b", compares whole.
std::string name(const talvern::Name& n) { return std::string(reinterpret_cast<const char*>(n.bytes), n.length); }

// The name starts right behind the first two blanks, so a third blank belongs to it. It ends at
// the two blanks before the post count: of four blanks there, two stay in the name. The limit is
// 79 bytes, not characters: 78 "x" and a two-byte character leave the lone lead byte 0x82 at the
// end.
TEST(HeadingCapture, RoomNameRunsFromTheFirstPairOfBlanks) {
    const std::string h = kRoomHeading;
    const std::string hundred(100, 'r');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {h + "1  " + kChat + "  " + kPostCount + " 12\n", kChat},
        {h + "1  name\n", "name"},
        {h + "1  name", "name"},
        {h + "1   name\n", " name"},
        {h + "1  name    " + kPostCount + "\n", "name  "},
        {h + "  " + kPostCount + " 3  " + kPostCount + "\n", kPostCount + " 3"},
        {h + "  " + hundred + "\n", hundred.substr(0, 79)},
        {h + "  " + std::string(78, 'x') + "\x82\xA0\n", std::string(78, 'x') + "\x82"},
        {h + "  " + std::string("a\0b", 3) + "\n", std::string("a\0b", 3)},
        {h + "  \n", ""},
    };
    for (const auto& c : cases) {
        talvern::ConversionState state;
        talvern::capture_heading(as_line(c.first), state);
        EXPECT_EQ(name(state.room_name), c.second.substr(0, 79)) << c.first;
    }
    // One state goes through all three headings. A heading without a pair of blanks must leave the
    // earlier room name alone, and a room heading must not touch the forum name.
    talvern::ConversionState state;
    talvern::capture_heading(as_line(h + " one blank\n"), state);
    talvern::capture_heading(as_line(h + "1  kept\n"), state);
    talvern::capture_heading(as_line(h + " one blank\n"), state);
    EXPECT_EQ(name(state.room_name), "kept");
    EXPECT_EQ(name(state.forum_name), "");
}

// The date needs two digits and a slash, but the five bytes behind them are free: "99/xxxxx"
// passes while "9x/04/15" and "93-04/15" fail. The two bytes inside "MES( )" are free as well.
// Either name may be empty, and each is cut to 79 bytes.
TEST(HeadingCapture, ForumHeadingLayout) {
    struct Case {
        std::string line;
        bool heading;
        std::string forum, room;
    };
    const std::string sjis_room = " " + kChat + " room";
    const std::vector<Case> cases = {
        {"- ABC1  MES(\x82\xA0):the room 93/04/15 -\n", true, "ABC1", "the room"},
        {"- ABC1  MES(xx):" + sjis_room + " 99/xxxxx -\n", true, "ABC1", sjis_room},
        {"-   MES(01):room 93/04/15 -\n", true, "", "room"},
        {"- FPC  MES(01): 93/04/15 -\n", true, "FPC", ""},
        {"- FPC  MES(01): 93/04/15 -", true, "FPC", ""},
        {"- FPC  MES(01):room 9x/04/15 -\n", false, "", ""},
        {"- FPC  MES(01):room 93-04/15 -\n", false, "", ""},
        {"- FPC  MES(01):room 93/04/15 -x\n", false, "", ""},
        {"- FPC  MES(01):room 93/04/15-\n", false, "", ""},
        {"- FPC  MES(01):93/04/1 -\n", false, "", ""},
        {"- FPC  MES(01)x room 93/04/15 -\n", false, "", ""},
        {"- FPC MES(01):room 93/04/15 -\n", false, "", ""},
        {"- FP\x82\xA0  MES(01):room 93/04/15 -\n", false, "", ""},
        {"- F-C  MES(01):room 93/04/15 -\n", false, "", ""},
        {"-FPC  MES(01):room 93/04/15 -\n", false, "", ""},
        {"- FPC\n", false, "", ""},
        {"- FPC  MES(01)", false, "", ""},
        {"- " + std::string(90, 'F') + "  MES(01):" + std::string(90, 'r') + " 93/04/15 -\n", true,
         std::string(79, 'F'), std::string(79, 'r')},
    };
    for (const Case& c : cases) {
        talvern::ConversionState state;
        // Both names start as "q". That shows a refused line changes neither, and that a heading
        // with an empty name really clears the old one instead of skipping it.
        state.forum_name.length = 1;
        state.forum_name.bytes[0] = 'q';
        state.room_name = state.forum_name;
        EXPECT_EQ(talvern::is_forum_heading(as_line(c.line)), c.heading) << c.line;
        talvern::capture_heading(as_line(c.line), state);
        EXPECT_EQ(name(state.forum_name), c.heading ? c.forum : "q") << c.line;
        EXPECT_EQ(name(state.room_name), c.heading ? c.room : "q") << c.line;
    }
}

// The first heading sets both names, the room heading replaces the room alone, and the last
// heading empties both.
TEST(HeadingCapture, NamesReachTheFollowingMessages) {
    const std::string room = kRoomHeading + "2  " + kChat + "  " + kPostCount + " 10\n";
    const std::string out = convert("- XY9  MES(01):first 93/04/15 -\n" + kHeader + "\n" + room + kHeader + "\n" +
                                    "-   MES(01): 93/04/15 -\n" + kHeader + "\n");
    // Each frame's lines from its title line to its number line.
    std::vector<std::vector<std::string>> names;
    const std::vector<std::string> lines = lines_of(out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, 2, "#T") != 0) continue;
        names.emplace_back();
        // Stops at the number line, or at the end of the output if there is none, so what is
        // gathered is just the forum and room lines.
        for (std::size_t k = i + 1; k < lines.size() && lines[k].find(kAtNumber) == std::string::npos; ++k)
            names.back().push_back(lines[k]);
    }
    // The forum name is written in full-width form, "XY9" as three two-byte codes, while the room
    // name "first" goes out as it was read.
    const std::string xy9 = "#K\x82\x77\x82\x78\x82\x58" + kAtForum;
    const std::vector<std::vector<std::string>> expected = {
        {xy9, "#Kfirst" + kAtRoom},
        {xy9, "#K" + kChat + kAtRoom},
        {},  // both names emptied
    };
    // Comparing the whole list also checks that there are exactly three frames, and that empty
    // names give no "#K" line at all.
    EXPECT_EQ(names, expected);
}

}  // namespace
