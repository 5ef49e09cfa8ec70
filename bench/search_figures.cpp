// talvern_search_figures ARCHIVE ROUNDS WORD...: for each word, the time of
// a search for the count of the messages found and the first 100 of them
// in the archive's order (the median of ROUNDS, after one run to warm the
// page cache), and its precision and recall against a plain scan of every
// version's folded title, handle, ID and text. One line a word, then the
// medians by length.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fold/fold.h"
#include "search/search_index.h"

namespace {

using talvern::fold_room;
using talvern::fold_text;

struct Found {
    std::vector<std::int64_t> versions;
};

bool keep(void* context, std::int64_t version) {
    static_cast<Found*>(context)->versions.push_back(version);
    return true;
}

std::string folded(const std::string& text) {
    std::string out(fold_room(text.size()), '\0');
    out.resize(fold_text(text.data(), text.size(), &out[0], out.size()));
    return out;
}

std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: talvern_search_figures ARCHIVE ROUNDS WORD...\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/messages.sqlite";
    const int rounds = std::atoi(argv[2]);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    talvern::add_search_field_function(db);
    // Each version's message, and each message's place in the archive's order.
    std::vector<std::int64_t> message_of;
    std::vector<std::int64_t> rank;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, message FROM versions", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto v = static_cast<std::size_t>(sqlite3_column_int64(s, 0));
            if (v >= message_of.size()) message_of.resize(v + 1, 0);
            message_of[v] = sqlite3_column_int64(s, 1);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "SELECT id FROM messages ORDER BY forum, room, number_value, number, id", -1, &s,
                           nullptr);
        std::int64_t at = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto m = static_cast<std::size_t>(sqlite3_column_int64(s, 0));
            if (m >= rank.size()) rank.resize(m + 1, 0);
            rank[m] = at++;
        }
        sqlite3_finalize(s);
    }
    const int words = argc - 3;
    std::vector<std::string> fold_of;
    for (int w = 0; w < words; ++w) fold_of.push_back(folded(argv[3 + w]));

    // The scan: every version's fields folded, each word looked for in each.
    std::vector<std::vector<std::int64_t>> scanned(static_cast<std::size_t>(words));
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT v.id, v.title, v.handle, m.user_id, v.text FROM versions v "
                           "JOIN messages m ON m.id = v.message ORDER BY v.id",
                           -1, &s, nullptr);
        std::string fields[4];
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int k = 0; k < 4; ++k) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 1 + k));
                fields[k] = folded(t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, 1 + k))) : "");
            }
            for (int w = 0; w < words; ++w) {
                for (const std::string& f : fields) {
                    if (f.find(fold_of[static_cast<std::size_t>(w)]) != std::string::npos) {
                        scanned[static_cast<std::size_t>(w)].push_back(sqlite3_column_int64(s, 0));
                        break;
                    }
                }
            }
        }
        sqlite3_finalize(s);
    }

    talvern::SearchIndex index;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (!talvern::open_search_index(index, db)) {
        std::fprintf(stderr, "no search index: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "SELECT forum, room, number, title, user_id, date, time FROM messages WHERE id = ?1", -1,
                       &row, nullptr);
    std::vector<double> three_up, short_words;
    double worst = 0;
    std::string worst_word;
    bool exact = true;
    std::printf("| word | characters | messages | versions | median ms | precision | recall |\n|---|---|---|---|---|---|---|\n");
    std::vector<unsigned char> seen(rank.size(), 0);
    for (int w = 0; w < words; ++w) {
        talvern::Query query;
        const char* word = argv[3 + w];
        // One word as typed: in quotes where it holds a blank.
        const std::string quoted = std::strchr(word, ' ') ? std::string("\"") + word + "\"" : std::string(word);
        talvern::add_query_words(query, quoted.c_str(), quoted.size());
        std::vector<double> times;
        Found found;
        long long messages = 0;
        for (int r = 0; r <= rounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            found.versions.clear();
            talvern::search_versions(index, query, keep, &found);
            // The count of messages, and the first 100 in the archive's order.
            std::vector<std::int64_t> ranks;
            ranks.reserve(found.versions.size());
            for (const std::int64_t v : found.versions) {
                const auto m = static_cast<std::size_t>(message_of[static_cast<std::size_t>(v)]);
                if (!seen[m]) {
                    seen[m] = 1;
                    ranks.push_back(rank[m]);
                }
            }
            messages = static_cast<long long>(ranks.size());
            const std::size_t first = std::min<std::size_t>(100, ranks.size());
            std::partial_sort(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(first), ranks.end());
            std::vector<std::int64_t> ids;
            for (std::size_t m = 0; m < rank.size(); ++m) {
                if (seen[m] && rank[m] < (first ? ranks[first - 1] + 1 : 0)) ids.push_back(static_cast<std::int64_t>(m));
                seen[m] = 0;
            }
            for (const std::int64_t id : ids) {
                sqlite3_bind_int64(row, 1, id);
                while (sqlite3_step(row) == SQLITE_ROW) {
                }
                sqlite3_reset(row);
            }
            const auto t1 = std::chrono::steady_clock::now();
            if (r > 0) times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::vector<std::int64_t> a = found.versions, b = scanned[static_cast<std::size_t>(w)];
        std::sort(a.begin(), a.end());
        std::vector<std::int64_t> both;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
        const double precision = a.empty() ? 1.0 : static_cast<double>(both.size()) / static_cast<double>(a.size());
        const double recall = b.empty() ? 1.0 : static_cast<double>(both.size()) / static_cast<double>(b.size());
        exact = exact && precision == 1.0 && recall == 1.0;
        const double ms = median(times);
        const std::size_t n = characters(fold_of[static_cast<std::size_t>(w)]);
        (n >= 3 ? three_up : short_words).push_back(ms);
        if (ms > worst) {
            worst = ms;
            worst_word = word;
        }
        std::printf("| %s | %zu | %lld | %zu | %.1f | %.4f | %.4f |\n", word, n, messages, a.size(), ms, precision,
                    recall);
    }
    std::printf("\nmedian ms, words of three characters or more: %.1f (goal at most 50)\n", median(three_up));
    std::printf("median ms, words of one or two characters: %.1f (goal at most 500)\n", median(short_words));
    std::printf("worst word: %s, %.1f ms (goal at most 1000)\n", worst_word.c_str(), worst);
    std::printf("precision and recall 1.0 for every word: %s\n", exact ? "yes" : "NO");
    sqlite3_finalize(row);
    talvern::close_search_index(index);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return exact ? 0 : 1;
}
