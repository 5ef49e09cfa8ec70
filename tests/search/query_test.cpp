#include "search/query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvern {
namespace {

struct Split {
    QueryProblem problem;
    std::vector<std::string> words;
};

Split split(const std::vector<std::string>& arguments) {
    Query q;
    for (const std::string& a : arguments) {
        const QueryProblem p = add_query_words(q, a.data(), a.size());
        if (p != QueryProblem::none) return {p, {}};
    }
    Split s{QueryProblem::none, {}};
    for (std::size_t k = 0; k < q.count; ++k) s.words.emplace_back(q.words[k].data, q.words[k].size);
    return s;
}

TEST(QueryWords, SplitAtBlanksKeptInQuotes) {
    const std::string ideographic = "\u3000";
    const struct {
        std::vector<std::string> arguments;
        Split want;
    } cases[] = {
        {{"RPG"}, {QueryProblem::none, {"RPG"}}},
        {{"RPG", "\u30B2\u30FC\u30E0"}, {QueryProblem::none, {"RPG", "\u30B2\u30FC\u30E0"}}},
        {{"  a  b "}, {QueryProblem::none, {"a", "b"}}},
        {{"\u6F22" + ideographic + "\u5B57" + ideographic}, {QueryProblem::none, {"\u6F22", "\u5B57"}}},
        {{"\"a b\"", "c"}, {QueryProblem::none, {"a b", "c"}}},
        {{"\"a" + ideographic + "b\" c"}, {QueryProblem::none, {"a" + ideographic + "b", "c"}}},
        {{"\"\"", " \"\" x"}, {QueryProblem::none, {"x"}}},
        {{"\u3001\u3002"}, {QueryProblem::none, {"\u3001\u3002"}}},  // 、。 are no blanks
        {{"\u3000"}, {QueryProblem::none, {}}},
        {{"\xE3\x80"}, {QueryProblem::none, {"\xE3\x80"}}},  // a blank's first bytes are a word
        {{"\"a b"}, {QueryProblem::unended_quote, {}}},
        {{"a\"b\""}, {QueryProblem::quote_inside, {}}},
        {{"\"a\"b"}, {QueryProblem::quote_inside, {}}},
        {{"\"a\"\"b\""}, {QueryProblem::quote_inside, {}}},
    };
    for (const auto& c : cases) {
        const Split got = split(c.arguments);
        EXPECT_EQ(got.problem, c.want.problem) << c.arguments[0];
        EXPECT_EQ(got.words, c.want.words) << c.arguments[0];
    }
}

TEST(QueryWords, AtMostTheirNumber) {
    std::string many;
    for (std::size_t k = 0; k < kQueryMostWords; ++k) many += "w ";
    EXPECT_EQ(split({many}).words.size(), kQueryMostWords);
    EXPECT_EQ(split({many, "one"}).problem, QueryProblem::too_many_words);
}

TEST(QueryDates, RangesOfTheDaysNamed) {
    const struct {
        const char* text;
        bool ok;
        DateRange want;
    } cases[] = {
        {"1996", true, {19960101, 19961231}},
        {"1996-02", true, {19960201, 19960229}},
        {"1997-02", true, {19970201, 19970228}},
        {"1900-02", true, {19000201, 19000228}},
        {"2000-02-29", true, {20000229, 20000229}},
        {"1996-12-31", true, {19961231, 19961231}},
        {"1997-02-29", false, {}},
        {"1996-04-31", false, {}},
        {"1996-13", false, {}},
        {"1996-00", false, {}},
        {"1996-1-01", false, {}},
        {"96", false, {}},
        {"0000", false, {}},
        {"1996/05/12", false, {}},
        {"1996-05-12 ", false, {}},
        {"\uFF11\uFF19\uFF19\uFF16", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        DateRange r{0, 0};
        EXPECT_EQ(parse_date(c.text, std::string(c.text).size(), r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.first, c.want.first) << c.text;
            EXPECT_EQ(r.last, c.want.last) << c.text;
        }
    }
    char text[10];
    put_date(19960512, text);
    EXPECT_EQ(std::string(text, 10), "1996-05-12");
}

}  // namespace
}  // namespace talvern
