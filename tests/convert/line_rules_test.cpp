// Every rule that looks at a line's first bytes is in the table that the
// scan is given: a line that a rule takes is never copied in bulk.
#include <gtest/gtest.h>

#include <string>

#include "convert/line_rules.h"
#include "filter/heading_capture.h"
#include "filter/service_lines.h"
#include "header/message_header.h"
#include "support/frame_fixture.h"
#include "support/line_util.h"

namespace {

using talvern_test::as_line;

struct Taken {
    const char* rule;
    std::string line;
    bool (*takes)(const talvern::Line&);
};

bool takes_tag_mark(const talvern::Line& line) { return talvern::needs_blank(line); }

TEST(LineRules, EveryRuleOpeningIsInTheScanTable) {
    const Taken lines[] = {
        {"layout 3 header", "123/456 ABC\n", talvern::is_message_header},
        {"layout 4 header", "12345/67890 ABC\n", talvern::is_message_header},
        {"prompt", "CCS(N)>\n", talvern::ends_message},
        {"conference", "\x93\x64\x8E\x71\x89\xEF\x8B\x63 x\n", talvern::ends_message},  // 電子会議
        {"download end", "\x81\x7C\x83\x5F\x83\x45\x83\x93\x83\x8D\x81\x5B\x83\x68\x8F\x49\x97\xB9\x81\x7C\n",
         talvern::ends_message},  // －ダウンロード終了－
        {"GO", "\x81\x84GO FPC\n", talvern::ends_message},              // ＞GO
        {"MES", "\x81\x84MES 3\n", talvern::ends_message},              // ＞MES
        {"SEND O", "\x81\x84SEND OFF\n", talvern::ends_message},        // ＞SEND O
        {"room heading", "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA  r\n", talvern::is_room_heading},  // －会議室
        {"forum heading", talvern_test::kFpcHeading, talvern::is_forum_heading},
        {"# line", "#x\n", takes_tag_mark},
        {"# alone", "#\n", takes_tag_mark},
    };
    const talvern::LineStarts& starts = talvern::line_starts();
    for (const Taken& t : lines) {
        const talvern::Line line = as_line(t.line);
        ASSERT_TRUE(t.takes(line)) << t.rule << ": the example must be one the rule takes";
        EXPECT_TRUE(talvern::may_be_special(starts, line.text[0], line.text[1])) << t.rule;
    }
    // Ordinary text is left to the bulk copy.
    for (const char* plain : {"ab", "-x", "-\n", "1a", "C\n", "\x81\x40", " #", "\x93\x65"}) {
        EXPECT_FALSE(talvern::may_be_special(starts, static_cast<std::uint8_t>(plain[0]), static_cast<std::uint8_t>(plain[1])))
            << plain;
    }
}

}  // namespace
