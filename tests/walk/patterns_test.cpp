// Wildcards as a Windows program expands them: "*" and "?" in the last
// component, a character of several bytes matched by one "?".
#include <gtest/gtest.h>

#include "walk/patterns.h"

namespace {

TEST(Patterns, StarAndQuestionMark) {
    const struct {
        const char* pattern;
        const char* name;
        bool fold;
        bool matches;
    } cases[] = {
        {"*.TAG", "GAME.TAG", false, true},
        {"*.TAG", "GAME.tag", false, false},
        {"*.TAG", "GAME.tag", true, true},
        {"*.TAG", "GAME.TAG.TXT", false, false},
        {"*.TAG", ".TAG", false, true},
        {"G?ME.TXT", "GAME.TXT", false, true},
        {"G?ME.TXT", "GME.TXT", false, false},
        {"?.TXT", "\xE4\xBC\x9A.TXT", false, true},  // 会: one character
        {"*a*b*", "xxaxxbxx", false, true},
        {"*a*b", "aab_ab_a", false, false},
        {"*", "anything", false, true},
        {"9605*", "960512.LOG", false, true},
        {"9605*", "960612.LOG", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(talvern::matches_pattern(c.pattern, c.name, c.fold), c.matches) << c.pattern << " " << c.name;
    EXPECT_TRUE(talvern::has_wildcard("logs/*.TAG"));
    EXPECT_FALSE(talvern::has_wildcard("lo?s/a.TAG")) << "only the last component";
}

}  // namespace
