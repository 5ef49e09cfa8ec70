#include "search/search_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "fold/fold.h"

namespace talvern {
namespace {

// kFoldNeverWritten (U+212B) in UTF-8, twice: every field ends so.
constexpr char kFieldEnd[] = "\xE2\x84\xAB\xE2\x84\xAB";
constexpr std::size_t kFieldEndSize = sizeof kFieldEnd - 1;
// Above every UTF-8 text that begins with a given one (no character's
// bytes go past F4 8F): a word's trigrams are those from it to it and these.
constexpr char kAboveAll[] = "\xF4\x90\x80\x80";
constexpr std::size_t kAboveAllSize = sizeof kAboveAll - 1;

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::size_t characters(const char* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) count += (static_cast<unsigned char>(p[k]) & 0xC0) != 0x80;
    return count;
}

// Folds `text` onto the end of `out`, answering where its fold begins.
std::size_t append_fold(std::vector<char>& out, TextSpan text) {
    const std::size_t at = out.size();
    out.resize(at + fold_room(text.size));
    const std::size_t n = fold_text(text.data, text.size, out.data() + at, out.size() - at);
    out.resize(at + n);  // fold_room is room enough
    return at;
}

struct Word {
    std::size_t at;    // its fold in the buffer
    std::size_t size;
    bool short_word;   // one or two characters
};

// A field as the index holds it: its fold, each U+0000 as one
// kFoldNeverWritten, then the field's end.
void append_field(std::vector<char>& out, TextSpan text) {
    const std::size_t at = append_fold(out, text);
    for (std::size_t k = at; k < out.size(); ++k) {
        if (out[k] != '\0') continue;
        out[k] = kFieldEnd[0];
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(k) + 1, kFieldEnd + 1, kFieldEnd + 3);
        k += 2;
    }
    out.insert(out.end(), kFieldEnd, kFieldEnd + kFieldEndSize);
}

// The fields of a version, each as the index holds it, into `out`, with
// where each begins and ends.
void append_fields(std::vector<char>& out, const SearchFields& fields, std::size_t at[4], std::size_t size[4]) {
    const TextSpan texts[4] = {fields.title, fields.handle, fields.writer, fields.body};
    out.clear();
    for (int k = 0; k < 4; ++k) {
        at[k] = out.size();
        append_field(out, texts[k]);
        size[k] = out.size() - at[k];
    }
}

TextSpan span(const std::string& s) { return {s.data(), s.size()}; }

bool holds(const std::vector<char>& texts, const std::size_t at[4], const std::size_t size[4], const char* word,
           std::size_t n) {
    for (int k = 0; k < 4; ++k) {
        const char* begin = texts.data() + at[k];
        const char* end = begin + size[k];
        if (std::search(begin, end, word, word + n) != end) return true;
    }
    return false;
}

void search_field(sqlite3_context* context, int, sqlite3_value** values) {
    std::vector<char>& out = *static_cast<std::vector<char>*>(sqlite3_user_data(context));
    out.clear();
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(values[0]));
    append_field(out, {text ? text : "", text ? size : 0});
    sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void free_buffer(void* buffer) { delete static_cast<std::vector<char>*>(buffer); }

}  // namespace

bool add_search_field_function(sqlite3* db) {
    return sqlite3_create_function_v2(db, "search_field", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, new std::vector<char>,
                                      search_field, nullptr, nullptr, free_buffer) == SQLITE_OK;
}

bool create_search_index(sqlite3* db) {
    return run(db,
               "CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5("
               "title, handle, writer, body, content = '', tokenize = 'trigram case_sensitive 1')");
}

bool open_search_index(SearchIndex& index, sqlite3* db) {
    index.db = db;
    if (!run(db, "CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_terms USING fts5vocab(main, search_text, instance)"))
        return false;
    return sqlite3_prepare_v2(db, "INSERT INTO search_text(rowid, title, handle, writer, body) VALUES (?1, ?2, ?3, ?4, ?5)",
                              -1, &index.put, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db,
                              "INSERT INTO search_text(search_text, rowid, title, handle, writer, body) "
                              "VALUES ('delete', ?1, ?2, ?3, ?4, ?5)",
                              -1, &index.remove, nullptr) == SQLITE_OK;
}

void close_search_index(SearchIndex& index) {
    sqlite3_finalize(index.put);
    sqlite3_finalize(index.remove);
    index.put = index.remove = nullptr;
    index.db = nullptr;
}

namespace {

bool put_or_remove(SearchIndex& index, sqlite3_stmt* s, std::int64_t version, const SearchFields& fields) {
    std::vector<char>& out = index.folded;
    std::size_t at[4], size[4];
    append_fields(out, fields, at, size);
    sqlite3_bind_int64(s, 1, version);
    for (int k = 0; k < 4; ++k)
        sqlite3_bind_text64(s, 2 + k, out.data() + at[k], size[k], SQLITE_STATIC, SQLITE_UTF8);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

}  // namespace

bool remove_search_version(SearchIndex& index, std::int64_t version, const SearchFields& fields) {
    return put_or_remove(index, index.remove, version, fields);
}

bool put_search_version(SearchIndex& index, std::int64_t version, const SearchFields& fields) {
    return put_or_remove(index, index.put, version, fields);
}

SearchResult search_versions(SearchIndex& index, const Query& query, SearchFound found, void* context) {
    if (query.count == 0) return SearchResult::no_word;
    std::vector<char>& buffer = index.folded;
    buffer.clear();
    Word words[kQueryMostWords];
    std::size_t longs = 0;
    for (std::size_t k = 0; k < query.count; ++k) {
        const std::size_t at = append_fold(buffer, {query.words[k].data, query.words[k].size});
        const std::size_t size = buffer.size() - at;
        for (std::size_t b = at; b < at + size; ++b) {
            if (buffer[b] == '\0') return SearchResult::word_with_nul;
        }
        words[k] = {at, size, characters(buffer.data() + at, size) < 3};
        longs += !words[k].short_word;
    }
    // The words of three characters or more as one FTS5 expression of
    // phrases, each in double quotes (a quote inside doubled): all must be
    // in the row.
    std::string phrases;
    for (std::size_t k = 0; k < query.count; ++k) {
        if (words[k].short_word) continue;
        if (!phrases.empty()) phrases += ' ';
        phrases += '"';
        for (std::size_t b = words[k].at; b < words[k].at + words[k].size; ++b) {
            if (buffer[b] == '"') phrases += '"';
            phrases += buffer[b];
        }
        phrases += '"';
    }
    // The rows: those of the phrases, or of the first short word's trigrams;
    // each other short word then looked for in the row's own texts (on
    // those rows only, not through its trigrams: a short word is often in
    // most rows).
    std::size_t lead = query.count;
    const char* sql = "SELECT rowid FROM search_text WHERE search_text MATCH ?1 ORDER BY rowid";
    if (longs == 0) {
        lead = 0;
        while (!words[lead].short_word) ++lead;
        sql = "SELECT DISTINCT doc FROM temp.search_terms WHERE term >= ?1 AND term < ?2 ORDER BY doc";
    }
    const bool checks = query.count - longs > (longs == 0 ? 1u : 0u);
    if (checks && !index.texts_of) return SearchResult::store_error;

    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(index.db, sql, -1, &s, nullptr) != SQLITE_OK) return SearchResult::store_error;
    if (longs != 0) {
        sqlite3_bind_text64(s, 1, phrases.data(), phrases.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        std::string above(buffer.data() + words[lead].at, words[lead].size);
        above.append(kAboveAll, kAboveAllSize);
        sqlite3_bind_text64(s, 1, buffer.data() + words[lead].at, words[lead].size, SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(s, 2, above.data(), above.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    SearchResult result = SearchResult::ok;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const std::int64_t version = sqlite3_column_int64(s, 0);
        if (checks) {
            SearchTexts& t = index.held;
            if (!index.texts_of(index.texts_context, version, t)) continue;
            std::size_t at[4], size[4];
            append_fields(index.checked, {span(t.title), span(t.handle), span(t.writer), span(t.body)}, at, size);
            bool all = true;
            for (std::size_t k = 0; k < query.count && all; ++k) {
                if (words[k].short_word && k != lead)
                    all = holds(index.checked, at, size, buffer.data() + words[k].at, words[k].size);
            }
            if (!all) continue;
        }
        if (!found(context, version)) {
            result = SearchResult::stopped;
            break;
        }
    }
    if (result == SearchResult::ok && rc != SQLITE_DONE) result = SearchResult::store_error;
    sqlite3_finalize(s);
    return result;
}

}  // namespace talvern
