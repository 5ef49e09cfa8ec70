// What a search is asked: its words as typed, and the dates it is kept to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// The words point into the texts they were split from.
struct QueryWord {
    const char* data;
    std::size_t size;
};

inline constexpr std::size_t kQueryMostWords = 32;

struct Query {
    QueryWord words[kQueryMostWords];
    std::size_t count = 0;
};

enum class QueryProblem {
    none,
    unended_quote,   // a double quote that no other ends
    quote_inside,    // a double quote inside a word, not around it
    too_many_words,  // more than kQueryMostWords
};

// Adds the words of one UTF-8 text: split at blanks (U+0020 and U+3000); a
// word in double quotes keeps its blanks, the quotes no part of it, and a
// word of nothing ("") is none. A double quote stands only around a whole
// word ("a b"c is refused); the full-width ＂ folds to one in the texts.
QueryProblem add_query_words(Query& query, const char* text, std::size_t n);

// A day as the number yyyymmdd, and a range of them, both ends in it.
struct DateRange {
    std::uint32_t first;
    std::uint32_t last;
};

// YYYY, YYYY-MM or YYYY-MM-DD (a day of the calendar) as the range of the
// days it names; false for anything else.
bool parse_date(const char* text, std::size_t n, DateRange& range);

// The day yyyymmdd as yyyy-mm-dd, the form the archive keeps dates in.
void put_date(std::uint32_t day, char out[10]);

}  // namespace talvern
