#include "search/query.h"

namespace talvern {
namespace {

// The length of the blank at `p`, or 0: U+0020, or U+3000 (E3 80 80).
std::size_t blank_at(const char* p, std::size_t left) {
    if (p[0] == ' ') return 1;
    if (left >= 3 && p[0] == '\xE3' && p[1] == '\x80' && p[2] == '\x80') return 3;
    return 0;
}

bool digits(const char* p, std::size_t n, std::uint32_t& value) {
    value = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (p[k] < '0' || p[k] > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(p[k] - '0');
    }
    return true;
}

std::uint32_t days_in(std::uint32_t year, std::uint32_t month) {
    static const std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

QueryProblem add_query_words(Query& query, const char* text, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (const std::size_t b = blank_at(text + i, n - i)) {
            i += b;
            continue;
        }
        // A word: up to a blank outside quotes. Words are copied nowhere, so
        // a quoted word is the span between its quotes, and quotes elsewhere
        // in a word are refused.
        const std::size_t start = i;
        bool quoted = false;
        std::size_t quotes = 0;
        while (i < n) {
            if (text[i] == '"') {
                quoted = !quoted;
                ++quotes;
                ++i;
                continue;
            }
            if (!quoted && blank_at(text + i, n - i)) break;
            ++i;
        }
        if (quoted) return QueryProblem::unended_quote;
        const char* word = text + start;
        std::size_t size = i - start;
        if (quotes == 2 && word[0] == '"' && word[size - 1] == '"') {
            ++word;
            size -= 2;
        } else if (quotes != 0) {
            return QueryProblem::quote_inside;
        }
        if (size == 0) continue;
        if (query.count == kQueryMostWords) return QueryProblem::too_many_words;
        query.words[query.count++] = {word, size};
    }
    return QueryProblem::none;
}

bool parse_date(const char* text, std::size_t n, DateRange& range) {
    std::uint32_t year, month = 0, day = 0;
    if (n != 4 && n != 7 && n != 10) return false;
    if (!digits(text, 4, year) || year == 0) return false;
    if (n >= 7 && (text[4] != '-' || !digits(text + 5, 2, month) || month < 1 || month > 12)) return false;
    if (n == 10 && (text[7] != '-' || !digits(text + 8, 2, day) || day < 1 || day > days_in(year, month)))
        return false;
    const std::uint32_t base = year * 10000;
    if (n == 4) {
        range = {base + 101, base + 1231};
    } else if (n == 7) {
        range = {base + month * 100 + 1, base + month * 100 + days_in(year, month)};
    } else {
        range = {base + month * 100 + day, base + month * 100 + day};
    }
    return true;
}

void put_date(std::uint32_t day, char out[10]) {
    const std::uint32_t parts[3] = {day / 10000, day / 100 % 100, day % 100};
    char* o = out;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = parts[k];
        if (k == 0) {
            *o++ = static_cast<char>('0' + v / 1000 % 10);
            *o++ = static_cast<char>('0' + v / 100 % 10);
        } else {
            *o++ = '-';
        }
        *o++ = static_cast<char>('0' + v / 10 % 10);
        *o++ = static_cast<char>('0' + v % 10);
    }
}

}  // namespace talvern
