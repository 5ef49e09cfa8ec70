#include "fold/fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvern {
namespace {

std::string fold(const std::string& text) {
    std::vector<char> out(fold_room(text.size()));
    const std::size_t n = fold_text(text.data(), text.size(), out.data(), out.size());
    EXPECT_NE(n, kFoldTooSmall);
    return std::string(out.data(), n == kFoldTooSmall ? 0 : n);
}

// Forms that must fold alike, each row one word as people and the logs
// write it; the first column is the fold itself.
TEST(Fold, FormsOfOneWordFoldAlike) {
    const std::vector<std::vector<std::string>> rows = {
        {"rpg", "RPG", "\uFF32\uFF30\uFF27", "\uFF52\uFF50\uFF47", "Rpg"},               // ＲＰＧ ｒｐｇ
        {"\u30AC\u30A4\u30C9", "\uFF76\uFF9E\uFF72\uFF84\uFF9E"},                         // ガイド ｶﾞｲﾄﾞ
        {"\u30D1\u30BD\u30B3\u30F3", "\uFF8A\uFF9F\uFF7F\uFF7A\uFF9D"},                   // パソコン ﾊﾟｿｺﾝ
        {"\u30F4\u30A1", "\uFF73\uFF9E\uFF67"},                                            // ヴァ ｳﾞｧ
        {"\u30FC", "\uFF70"},                                                              // ー ｰ
        {"\u300C\u3002\u300D", "\uFF62\uFF61\uFF63"},                                      // 「。」 ｢｡｣
        {"~", "\u301C", "\uFF5E"},                                                         // 〜 ～
        {"-", "\u2212", "\uFF0D"},                                                         // − －
        {"\u2225", "\u2016"},                                                              // ∥ ‖
        {"\u2015", "\u2014"},                                                              // ― —
        {"strasse", "Stra\u00DFe", "STRASSE"},                                             // ß: one to two
        {"\u30AD\u30ED", "\u3314"},                                                        // キロ ㌔
        {"(\u682A)", "\u3231"},                                                            // ㈱
        {"10", "\uFF11\uFF10"},                                                            // １０
        {"\u6F22\u5B57 \u3072\u3089\u304C\u306A", "\u6F22\u5B57\u3000\u3072\u3089\u304C\u306A"},  // 漢字　ひらがな
    };
    for (const auto& row : rows) {
        for (const std::string& form : row) EXPECT_EQ(fold(form), row[0]) << form;
    }
}

TEST(Fold, KanaKeepWhatTheyAre) {
    // Voiced marks join only what they voice: ﾞ after ｱ stays a mark (NFKC's
    // U+3099), and the spacing ゛ is a blank and the mark.
    EXPECT_EQ(fold("\uFF71\uFF9E"), "\u30A2\u3099");
    EXPECT_EQ(fold("\u309B"), " \u3099");
    EXPECT_EQ(fold("\u304B\u3099"), "\u304C");  // か and the mark: が
    EXPECT_EQ(fold("\u30AB"), "\u30AB");        // full-width katakana, hiragana and kanji are their own
    EXPECT_EQ(fold("\u3072\u3089\u304C\u306A\u6F22"), "\u3072\u3089\u304C\u306A\u6F22");
}

TEST(Fold, IllFormedBytesFoldToReplacement) {
    const std::string r = "\uFFFD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xFF", r},
        {"a\x80z", "a" + r + "z"},
        {"\xE3\x81", r},              // cut at the end: one for the start of a character
        {"\xE3\x81\x41", r + "a"},    // one for the start, then what follows
        {"\xC0\xAF", r + r},          // an overlong form begins no character
        {"\xED\xA0\x80", r + r + r},  // nor does a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\xEF\xBF\xBD", r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(fold(in), want) << in;
}

// A text folded in steps, cut anywhere (inside a character, between a kana
// and its mark) and with little room, gives the fold of the whole.
TEST(Fold, StepsCutAnywhereFoldAsTheWhole) {
    const std::string text = "A\uFF76\uFF9E\uFF8A\uFF9F\u00DF\uFDFA\u3314x\xE3\x81\uFF9E\u301C\u682A\uFF9E";
    const std::string whole = fold(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t room : {kFoldRoom, kFoldRoom + 5, std::size_t{4096}}) {
            Folder folder;
            std::string out;
            std::vector<char> buffer(room);
            std::size_t at = 0;
            for (const std::size_t end : {cut, text.size()}) {
                while (true) {
                    const bool last = end == text.size();
                    const FoldStep s = fold_some(folder, text.data() + at, end - at, buffer.data(), room, last);
                    out.append(buffer.data(), s.written);
                    at += s.read;
                    if (s.read == 0) break;
                }
            }
            out.append(buffer.data(), fold_end(folder, buffer.data(), room));
            EXPECT_EQ(at, text.size());
            EXPECT_EQ(out, whole) << "cut at " << cut << ", room " << room;
        }
    }
}

TEST(Fold, RoomIsEnoughAndShortRoomIsSaid) {
    const std::string longest = "\uFDFA\uFDFA\u00DF";  // the longest fold of a character
    const std::string want = fold(longest);
    ASSERT_GT(want.size(), 2 * kFoldMostBytes - 1);
    std::vector<char> out(want.size());
    EXPECT_EQ(fold_text(longest.data(), longest.size(), out.data(), out.size()), want.size());
    EXPECT_EQ(std::string(out.data(), want.size()), want);
    EXPECT_EQ(fold_text(longest.data(), longest.size(), out.data(), out.size() - 1), kFoldTooSmall);
    EXPECT_EQ(fold_text("", 0, out.data(), 0), 0u);
}

}  // namespace
}  // namespace talvern
