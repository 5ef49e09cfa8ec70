// The search: the versions whose folded texts hold every word (the index
// answers exactly), their messages kept to the filters, written as --list
// lines or as the export's JSON Lines, in the archive's order.
#include "archive/search.h"

#include <cstring>
#include <string>

#include "archive/archive_index.h"
#include "archive/export.h"
#include "archive/person_lines.h"
#include "archive/store.h"
#include "search/query.h"
#include "search/search_index.h"

namespace talvern {

namespace {

int usage(const std::string& what) {
    say(error_lines(), {"talvern-archive: search: ", what.c_str(), " (see: talvern-archive search --help)\n"});
    return 2;
}

// The value of --name=VALUE into `value`; false where `a` is no such option.
bool option_value(const char* a, const char* name, std::string& value, bool& given) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(a, name, n) != 0 || a[n] != '=') return false;
    value.assign(a + n + 1);
    given = true;
    return true;
}

struct Filters {
    std::string forum, room, id, since, until;
    bool has_forum = false, has_room = false, has_id = false, has_since = false, has_until = false;
};

// The statement that keeps a version's message, and its filters' values
// (bound again for each version: a statement done forgets its bindings).
struct Finding {
    Statement* keep;
    const std::string* values[5];  // forum, room, ID, first day, last day; null for none
};

bool keep_found(void* context, std::int64_t version) {
    Finding& f = *static_cast<Finding*>(context);
    f.keep->bind(1, static_cast<long long>(version));
    for (int k = 0; k < 5; ++k) {
        if (f.values[k]) {
            f.keep->bind(2 + k, *f.values[k]);
        } else {
            f.keep->bind_null(2 + k);
        }
    }
    f.keep->done();
    return true;
}

// What a search asks: the archive, the words, the filters, the form.
struct SearchAsk {
    std::string archive;
    Filters filters;
    bool json = false;
    Query query;
    DateRange since{0, 0}, until{0, 99991231};
};

// Reads the command line into `ask`; answers 0, or the status of the
// usage error said.
int read_search_arguments(int count, char** arguments, SearchAsk& ask) {
    Filters& filters = ask.filters;
    bool words_only = false;
    for (int i = 0; i < count; ++i) {
        const char* a = arguments[i];
        if (!words_only && a[0] == '-' && a[1] == '-') {
            if (a[2] == '\0') {
                words_only = true;
            } else if (std::strcmp(a, "--json") == 0) {
                ask.json = true;
            } else if (!option_value(a, "--forum", filters.forum, filters.has_forum) &&
                       !option_value(a, "--room", filters.room, filters.has_room) &&
                       !option_value(a, "--id", filters.id, filters.has_id) &&
                       !option_value(a, "--since", filters.since, filters.has_since) &&
                       !option_value(a, "--until", filters.until, filters.has_until)) {
                return usage(std::string("unknown option ") + a +
                             " (--forum=F --room=R --id=ID --since=DATE --until=DATE --json)");
            }
            continue;
        }
        if (ask.archive.empty()) {
            ask.archive = a;
            continue;
        }
        switch (add_query_words(ask.query, a, std::strlen(a))) {
        case QueryProblem::none:
            break;
        case QueryProblem::unended_quote:
            return usage(std::string("a double quote that no other ends: ") + a);
        case QueryProblem::quote_inside:
            return usage(std::string("double quotes go around a whole word: ") + a);
        case QueryProblem::too_many_words:
            return usage("at most " + std::to_string(kQueryMostWords) + " words");
        }
    }
    if (ask.archive.empty()) return usage("an archive and at least one word are needed");
    if (ask.query.count == 0) return usage("at least one word is needed");
    if (filters.has_since && !parse_date(filters.since.data(), filters.since.size(), ask.since))
        return usage("--since=" + filters.since + ": a date is YYYY, YYYY-MM or YYYY-MM-DD");
    if (filters.has_until && !parse_date(filters.until.data(), filters.until.size(), ask.until))
        return usage("--until=" + filters.until + ": a date is YYYY, YYYY-MM or YYYY-MM-DD");
    return 0;
}

// The messages of the versions found, kept to the filters, into
// temp.search_found; answers how the search went, and their count.
SearchResult find_messages(Store& store, SearchIndex& index, const SearchAsk& ask, long long& found) {
    const Filters& filters = ask.filters;
    Statement keep(store,
                   "INSERT OR IGNORE INTO temp.search_found(id) SELECT m.id FROM versions v "
                   "JOIN messages m ON m.id = v.message WHERE v.id = ?1 "
                   "AND (?2 IS NULL OR m.forum = ?2) AND (?3 IS NULL OR m.room = ?3) "
                   "AND (?4 IS NULL OR m.user_id = ?4) AND (?5 IS NULL OR m.date >= ?5) "
                   "AND (?6 IS NULL OR m.date <= ?6)");
    char day[10];
    put_date(ask.since.first, day);
    const std::string first(day, sizeof day);
    put_date(ask.until.last, day);
    const std::string last(day, sizeof day);
    Finding finding{&keep,
                    {filters.has_forum ? &filters.forum : nullptr, filters.has_room ? &filters.room : nullptr,
                     filters.has_id ? &filters.id : nullptr, filters.has_since ? &first : nullptr,
                     filters.has_until ? &last : nullptr}};
    const SearchResult result = search_versions(index, ask.query, keep_found, &finding);
    Statement counted(store, "SELECT count(*) FROM temp.search_found");
    found = counted.step() ? counted.integer(0) : 0;
    counted.done();
    return result;
}

}  // namespace

int run_search(int count, char** arguments) {
    SearchAsk ask;
    const int refused = read_search_arguments(count, arguments, ask);
    if (refused != 0) return refused;
    Store store;
    std::string error;
    if (open_store(store, ask.archive, false, error) != StoreOpen::opened) {
        say(error_lines(), {"talvern-archive: ", error.c_str(), "\n"});
        return 3;
    }
    SearchIndex index;
    // One read of the store from the search to the last line written.
    bool ok = run_sql(store, "BEGIN", &error) &&
              run_sql(store, "CREATE TEMP TABLE IF NOT EXISTS search_found(id INTEGER PRIMARY KEY)", &error) &&
              open_search_index(index, store.db);
    index.texts_of = versions_texts;
    index.texts_context = &store;
    long long found = 0;
    const SearchResult result = ok ? find_messages(store, index, ask, found) : SearchResult::ok;
    if (result == SearchResult::word_with_nul) {
        close_search_index(index);
        close_store(store);
        return usage("a word cannot hold U+0000");
    }
    ok = ok && result == SearchResult::ok && !store_failed(store);
    bool written = true;
    if (ok && found > 0) written = export_messages(store, ask.json ? ExportForm::json : ExportForm::list, output_lines(), true);
    ok = ok && !store_failed(store);
    if (!ok) {
        say(error_lines(), {"talvern-archive: ", store.path.c_str(), ": ",
                            error.empty() ? store_error(store).c_str() : error.c_str(), "\n"});
    }
    close_search_index(index);
    run_sql(store, "ROLLBACK");
    close_store(store);
    if (!ok) return 3;
    if (!written) {
        say(error_lines(), {"talvern-archive: the results could not be written whole\n"});
        return 1;
    }
    return found > 0 ? 0 : 1;
}

}  // namespace talvern
