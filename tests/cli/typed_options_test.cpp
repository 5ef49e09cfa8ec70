// Japanese typed into the options of the built program: from a UTF-8
// terminal (and on Windows, from any code page) the same bytes as the same
// texts given in Shift-JIS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/harness.h"
#include "support/program_fixture.h"

namespace {

using namespace talvern_test;

// A text as a UTF-8 terminal types it, and in Shift-JIS.
struct Typed {
    std::string utf8;
    std::string shift_jis;
};

const Typed kCategoryWords[] = {
    {"\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xBC\xE3\x83\xA9\xE3\x83\xA0", "\x83\x74\x83\x48\x81\x5B\x83\x89\x83\x80"},  // フォーラム
    {"\xE4\xBC\x9A\xE8\xAD\xB0\xE5\xAE\xA4", "\x89\xEF\x8B\x63\x8E\xBA"},                                        // 会議室
    {"\xE7\x95\xAA\xE5\x8F\xB7", "\x94\xD4\x8D\x86"},                                                            // 番号
    {"\xE9\xA1\x8C", "\x91\xE8"},                                                                                // 題
    {"\xEF\xBC\xA9\xEF\xBC\xA4", "\x82\x68\x82\x63"},                                                            // ＩＤ
    {"\xE3\x83\x8F\xE3\x83\xB3\xE3\x83\x89\xE3\x83\xAB", "\x83\x6E\x83\x93\x83\x68\x83\x8B"},                    // ハンドル
    {"\xE6\x97\xA5\xE4\xBB\x98", "\x93\xFA\x95\x74"},                                                            // 日付
    {"\xE6\x99\x82\xE9\x96\x93", "\x8E\x9E\x8A\xD4"},                                                            // 時間
    {"\xE3\x82\xB3\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88", "\x83\x52\x83\x81\x83\x93\x83\x67"},                    // コメント
};
const Typed kNew = {"\xE6\x96\xB0\xE4\xBD\x9C", "\x90\x56\x8D\xEC"};                         // 新作
const Typed kMixed = {"a \xEF\xBD\xB6\xEF\xBE\x80 \xE9\xAB\x99\xE2\x85\xB0\xE3\x80\x9C", "a \xB6\xC0 \xFB\xFC\xFA\x40\x81\x60"};  // ｶﾀ 髙ⅰ〜

// The rows: one -D word each, all nine at once, and texts of -T, -F, -K.
std::vector<std::vector<Typed>> rows() {
    std::vector<std::vector<Typed>> rows;
    std::vector<Typed> all;
    for (const Typed& word : kCategoryWords) {
        rows.push_back({{"-D" + word.utf8, "-D" + word.shift_jis}});
        all.push_back({"-d" + word.utf8, "-d" + word.shift_jis});
    }
    rows.push_back(all);
    rows.push_back({{"-T" + kNew.utf8, "-T" + kNew.shift_jis}, {"-F" + kMixed.utf8, "-F" + kMixed.shift_jis},
                    {"-K" + kNew.utf8, "-K" + kNew.shift_jis}, {"-k" + kMixed.utf8, "-k" + kMixed.shift_jis}});
    return rows;
}

std::vector<std::string> typed_in_utf8(const std::vector<Typed>& row) {
    std::vector<std::string> args;
    for (const Typed& t : row) args.push_back(t.utf8);
    return args;
}

std::vector<std::string> given_in_shift_jis(const std::vector<Typed>& row) {
    std::vector<std::string> args;
    for (const Typed& t : row) args.push_back(t.shift_jis);
    return args;
}

const std::vector<std::string> kUtf8Locale = {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"};
const std::vector<std::string> kCLocale = {"LC_ALL=", "LC_CTYPE=", "LANG=C"};

TEST_F(Program, JapaneseTypedInOptionsGivesTheShiftJisBytes) {
    const std::string log = TALVERN_SOURCE_DIR "/examples/conference.log";
    for (const std::vector<Typed>& row : rows()) {
        const std::string expected = convert(read_file(log), given_in_shift_jis(row));
        ASSERT_EQ(run_process(TALVERN_BINARY, typed_in_utf8(row), Redirection{log, path("out"), path("err"), OutputMode::replace, kUtf8Locale}), 0);
        EXPECT_EQ(file("err"), "");
        EXPECT_TRUE(same_bytes(file("out"), expected)) << row[0].shift_jis;
#ifndef _WIN32
        // Shift-JIS bytes pass as they are, in the C locale and in a UTF-8 one.
        for (const auto& locale : {kCLocale, kUtf8Locale}) {
            ASSERT_EQ(run_process(TALVERN_BINARY, given_in_shift_jis(row), Redirection{log, path("out"), path("err"), OutputMode::replace, locale}), 0);
            EXPECT_TRUE(same_bytes(file("out"), expected)) << locale.back() << " " << row[0].shift_jis;
        }
#endif
    }
}

// A text with a character that has no Shift-JIS form stops the run before
// anything is read: one line, status 1. In the C locale texts are bytes.
TEST_F(Program, CharacterWithoutAShiftJisForm) {
    const std::string log = TALVERN_SOURCE_DIR "/examples/conference.log";
    ASSERT_EQ(run_process(TALVERN_BINARY, {"-Kok", "-tcaf\xC3\xA9"}, Redirection{"", path("out"), path("err"), OutputMode::replace, kUtf8Locale}), 1);
    EXPECT_EQ(file("err"), "TALVERN: option -t: a character has no Shift-JIS form\r\n");
    EXPECT_EQ(file("out"), "");
#ifndef _WIN32
    ASSERT_EQ(run_process(TALVERN_BINARY, {"-tcaf\xC3\xA9"}, Redirection{log, path("out"), path("err"), OutputMode::replace, kCLocale}), 0);
    EXPECT_TRUE(same_bytes(file("out"), convert(read_file(log), {"-tcaf\xC3\xA9"})));
#endif
}

}  // namespace
