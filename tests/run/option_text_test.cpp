// Option texts typed in UTF-8, turned into Shift-JIS; the bytes expected
// are code page 932's, written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/option_text.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/jis_readings.h"

namespace {

using namespace talvern_test;
using talvern::TextForm;

std::string converted(std::string text, TextForm form = TextForm::utf8) {
    EXPECT_TRUE(talvern::to_shift_jis(&text[0], form)) << text;
    return std::string(text.c_str());
}

TEST(OptionText, Utf8BecomesShiftJis) {
    struct Case {
        const char* name;
        std::string typed;
        std::string shift_jis;
    };
    const std::vector<Case> cases = {
        {"ASCII", "abc -1 ~\\", "abc -1 ~\\"},
        {"hiragana", "\xE3\x81\x93\xE3\x82\x93", "\x82\xB1\x82\xF1"},                  // こん
        {"katakana", "\xE3\x83\x8F\xE3\x83\xB3\xE3\x83\x89\xE3\x83\xAB", "\x83\x6E\x83\x93\x83\x68\x83\x8B"},  // ハンドル
        {"kanji", "\xE6\x96\xB0\xE4\xBD\x9C", "\x90\x56\x8D\xEC"},                      // 新作
        {"full-width", "\xEF\xBC\xA9\xEF\xBC\xA4", "\x82\x68\x82\x63"},                 // ＩＤ
        {"half-width katakana", "\xEF\xBD\xA1\xEF\xBD\xB1\xEF\xBE\x9F", "\xA1\xB1\xDF"},  // ｡ｱﾟ
        {"U+0080", "\xC2\x80", "\x80"},
        {"U+F8F0-F8F3", "\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3", "\xA0\xFD\xFE\xFF"},
        {"user-defined area", "\xEE\x80\x80\xEE\x9D\x97", "\xF0\x40\xF9\xFC"},           // U+E000, U+E757
        // Where a character has two codes, the one Windows gives.
        {"JIS X 0208 over NEC row 13", "\xE2\x89\x92", "\x81\xE0"},                     // ≒
        {"NEC row 13 over IBM", "\xE2\x85\xA0", "\x87\x54"},                            // Ⅰ
        {"IBM over NEC-selected (kanji)", "\xE9\xAB\x99", "\xFB\xFC"},                  // 髙
        {"IBM over NEC-selected (numeral)", "\xE2\x85\xB0", "\xFA\x40"},                // ⅰ
        {"¬ of JIS X 0208", "\xEF\xBF\xA2", "\x81\xCA"},                                // ￢
        {"mixed", "a\xE9\xA1\x8C b", "a\x91\xE8 b"},                                    // 題
    };
    for (const Case& c : cases) EXPECT_TRUE(same_bytes(converted(c.typed), c.shift_jis)) << c.name;
    // The JIS readings of eight marks.
    for (const JisReading& r : kJisReadings) EXPECT_TRUE(same_bytes(converted(r.utf8), r.shift_jis)) << r.name;
}

TEST(OptionText, TextsThatAreNotValidUtf8AreBytes) {
    const char* const texts[] = {
        "\x91\xE8",                    // 題 in Shift-JIS
        "\x83\x6E\x83\x93",            // ハン in Shift-JIS
        "\xC0\xAF",                    // an overlong "/"
        "\xE0\x80\xAF",                // an overlong "/", three bytes
        "\xED\xA0\x80",                // a surrogate
        "\xF4\x90\x80\x80",            // above U+10FFFF
        "\xE3\x81",                    // cut short
        "\xE3\x81\x93\x80",            // a stray continuation byte
        "\xF5\x80\x80\x80",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(talvern::is_valid_utf8(text)) << text;
        EXPECT_TRUE(same_bytes(converted(text), text));
    }
    // In the bytes form nothing is converted.
    EXPECT_TRUE(same_bytes(converted("\xE6\x96\xB0", TextForm::bytes), "\xE6\x96\xB0"));
}

TEST(OptionText, CharacterWithoutAFormChangesNothing) {
    for (const char* text : {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE6\x96\xB0\xEF\xBF\xBD"}) {  // é € 😀 U+FFFD
        std::string copy = text;
        EXPECT_FALSE(talvern::to_shift_jis(&copy[0], TextForm::utf8)) << text;
        EXPECT_EQ(copy, text);
    }
}

// The conversion as the options read it: the error names the option's
// letter as typed; options act left to right.
TEST(OptionText, OptionsConvertTheirTextsLeftToRight) {
    Streams utf8;
    utf8.text_form = TextForm::utf8;
    const std::string log = "123/456 \n\n";
    const Outcome bad = run(log, {"-Ttitle", "-t\xC3\xA9", "-V"}, utf8);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "TALVERN: option -t: a character has no Shift-JIS form\r\n");
    const Outcome version = run(log, {"-V", "-T\xC3\xA9"}, utf8);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "TALVERN v4.1\r\n");
    // Also a text that a later one replaces is read.
    EXPECT_EQ(run(log, {"-F\xE2\x82\xAC", "-Ffine"}, utf8).err, "TALVERN: option -F: a character has no Shift-JIS form\r\n");
    // Beyond the 28th -K or -D, -W's value and other arguments: never read.
    std::vector<std::string> args(28, "-Kk");
    args.insert(args.end(), {"-K\xC3\xA9", "-W\xC3\xA9", "\xC3\xA9", "-x\xC3\xA9"});
    for (int i = 0; i < 28; ++i) args.push_back("-Dd");
    args.push_back("-D\xC3\xA9");
    const Outcome ignored = run(log, args, utf8);
    EXPECT_EQ(ignored.status, 0);
    EXPECT_EQ(ignored.err.find("Shift-JIS form"), std::string::npos) << ignored.err;
    // Converted texts reach the output: -D ハンドル leaves the handle line out.
    const std::vector<std::string> typed = {"-T\xE6\x96\xB0\xE4\xBD\x9C", "-D\xE3\x83\x8F\xE3\x83\xB3\xE3\x83\x89\xE3\x83\xAB"};
    const std::vector<std::string> sjis = {"-T\x90\x56\x8D\xEC", "-D\x83\x6E\x83\x93\x83\x68\x83\x8B"};
    EXPECT_TRUE(same_bytes(run(log, typed, utf8).out, run(log, sjis).out));
}

}  // namespace
