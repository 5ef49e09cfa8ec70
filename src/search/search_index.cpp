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
    // The body first: FTS5 marks the column of each place in any other,
    // which for the texts would make the index half as large again.
    // search_chars: `versions` the ids from `first` to `last` as LEB128
    // deltas (the first from 0), chunks of one character disjoint.
    return run(db,
               "CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5("
               "body, title, handle, writer, content = '', tokenize = 'trigram case_sensitive 1');"
               "CREATE TABLE IF NOT EXISTS search_chars(ch INTEGER NOT NULL, first INTEGER NOT NULL, "
               "last INTEGER NOT NULL, versions BLOB NOT NULL, PRIMARY KEY(ch, first)) WITHOUT ROWID");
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
                              -1, &index.remove, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "SELECT first, last, versions FROM search_chars WHERE ch = ?1 ORDER BY first DESC LIMIT 1",
                              -1, &index.chars_last, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db,
                              "SELECT first, last, versions FROM search_chars WHERE ch = ?1 AND first <= ?2 "
                              "ORDER BY first DESC LIMIT 1",
                              -1, &index.chars_at, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO search_chars(ch, first, last, versions) VALUES (?1, ?2, ?3, ?4)",
                              -1, &index.chars_write, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "DELETE FROM search_chars WHERE ch = ?1 AND first = ?2", -1, &index.chars_drop,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "SELECT versions FROM search_chars WHERE ch = ?1 ORDER BY first", -1,
                              &index.chars_read, nullptr) == SQLITE_OK;
}

void close_search_index(SearchIndex& index) {
    for (sqlite3_stmt** s : {&index.put, &index.remove, &index.chars_last, &index.chars_at, &index.chars_write,
                             &index.chars_drop, &index.chars_read}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    index.chars_put.clear();
    index.chars_removed.clear();
    index.chars_noted = 0;
    index.db = nullptr;
}

namespace {

void note_folded(SearchIndex& index, const std::vector<char>& folded, std::int64_t version, bool put);

bool put_or_remove(SearchIndex& index, sqlite3_stmt* s, std::int64_t version, const SearchFields& fields, bool put) {
    std::vector<char>& out = index.folded;
    std::size_t at[4], size[4];
    append_fields(out, fields, at, size);
    note_folded(index, out, version, put);
    sqlite3_bind_int64(s, 1, version);
    for (int k = 0; k < 4; ++k)
        sqlite3_bind_text64(s, 2 + k, out.data() + at[k], size[k], SQLITE_STATIC, SQLITE_UTF8);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE && (index.chars_noted < index.chars_most || write_search_chars(index));
}

}  // namespace

bool remove_search_version(SearchIndex& index, std::int64_t version, const SearchFields& fields) {
    return put_or_remove(index, index.remove, version, fields, false);
}

bool put_search_version(SearchIndex& index, std::int64_t version, const SearchFields& fields) {
    return put_or_remove(index, index.put, version, fields, true);
}

namespace {

constexpr std::size_t kChunkBytes = 2048;  // a chunk is appended to up to this

// The code point at `p` (well-formed UTF-8: the fold writes no other).
std::uint32_t code_point(const unsigned char* p, std::size_t& length) {
    if (p[0] < 0x80) {
        length = 1;
        return p[0];
    }
    if (p[0] < 0xE0) {
        length = 2;
        return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    }
    if (p[0] < 0xF0) {
        length = 3;
        return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    }
    length = 4;
    return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

void put_delta(std::string& out, std::uint64_t delta) {
    while (delta >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (delta & 0x7F)));
        delta >>= 7;
    }
    out.push_back(static_cast<char>(delta));
}

// The ids of a chunk onto `ids`.
void read_chunk(const unsigned char* p, std::size_t n, std::vector<std::int64_t>& ids) {
    std::uint64_t at = 0;
    for (std::size_t k = 0; k < n;) {
        std::uint64_t delta = 0;
        for (int shift = 0; k < n; shift += 7) {
            const unsigned char b = p[k++];
            delta |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        at += delta;
        ids.push_back(static_cast<std::int64_t>(at));
    }
}

std::string chunk_of(const std::vector<std::int64_t>& ids) {
    std::string out;
    std::int64_t at = 0;
    for (const std::int64_t id : ids) {
        put_delta(out, static_cast<std::uint64_t>(id - at));
        at = id;
    }
    return out;
}

// Reads the chunk `s` found (its first, last and ids) and resets it.
bool found_chunk(sqlite3_stmt* s, std::int64_t& first, std::int64_t& last, std::vector<std::int64_t>& ids) {
    ids.clear();
    const bool there = sqlite3_step(s) == SQLITE_ROW;
    if (there) {
        first = sqlite3_column_int64(s, 0);
        last = sqlite3_column_int64(s, 1);
        read_chunk(static_cast<const unsigned char*>(sqlite3_column_blob(s, 2)),
                   static_cast<std::size_t>(sqlite3_column_bytes(s, 2)), ids);
    }
    sqlite3_reset(s);
    return there;
}

bool done(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
}

// Writes `ids` (ascending, not empty) as the chunk of `ch` in place of the
// one that began at `old_first` (or none: -1).
bool write_chunk(SearchIndex& index, std::uint32_t ch, std::int64_t old_first, const std::vector<std::int64_t>& ids) {
    if (old_first >= 0 && old_first != ids.front()) {
        sqlite3_bind_int64(index.chars_drop, 1, ch);
        sqlite3_bind_int64(index.chars_drop, 2, old_first);
        if (!done(index.chars_drop)) return false;
    }
    const std::string bytes = chunk_of(ids);
    sqlite3_stmt* s = index.chars_write;
    sqlite3_bind_int64(s, 1, ch);
    sqlite3_bind_int64(s, 2, ids.front());
    sqlite3_bind_int64(s, 3, ids.back());
    sqlite3_bind_blob64(s, 4, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return done(s);
}

// Removes `id` from the chunks of `ch`, where it is in one.
bool remove_char(SearchIndex& index, std::uint32_t ch, std::int64_t id) {
    std::int64_t first = 0, last = 0;
    std::vector<std::int64_t> ids;
    sqlite3_bind_int64(index.chars_at, 1, ch);
    sqlite3_bind_int64(index.chars_at, 2, id);
    if (!found_chunk(index.chars_at, first, last, ids)) return true;
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return true;
    ids.erase(it);
    if (!ids.empty()) return write_chunk(index, ch, first, ids);
    sqlite3_bind_int64(index.chars_drop, 1, ch);
    sqlite3_bind_int64(index.chars_drop, 2, first);
    return done(index.chars_drop);
}

// Adds `id` to the chunk of `ch` it falls in (an id given out again, below
// the last of its character), or to the first where it is below all.
bool insert_char(SearchIndex& index, std::uint32_t ch, std::int64_t id) {
    std::int64_t first = -1, last = 0;
    std::vector<std::int64_t> ids;
    sqlite3_bind_int64(index.chars_at, 1, ch);
    sqlite3_bind_int64(index.chars_at, 2, id);
    if (!found_chunk(index.chars_at, first, last, ids)) {
        first = -1;
        sqlite3_stmt* s = index.chars_read;  // the first chunk
        sqlite3_bind_int64(s, 1, ch);
        std::vector<std::int64_t> none;
        if (sqlite3_step(s) == SQLITE_ROW) {
            read_chunk(static_cast<const unsigned char*>(sqlite3_column_blob(s, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(s, 0)), ids);
            first = ids.empty() ? -1 : ids.front();
        }
        sqlite3_reset(s);
    }
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) return true;
    ids.insert(it, id);
    return write_chunk(index, ch, first, ids);
}

}  // namespace

void note_search_chars(SearchIndex& index, std::int64_t version, const SearchFields& fields, bool put) {
    std::size_t at[4], size[4];
    append_fields(index.checked, fields, at, size);
    note_folded(index, index.checked, version, put);
}

namespace {

// Notes the characters of a version's fields as the index holds them.
void note_folded(SearchIndex& index, const std::vector<char>& folded, std::int64_t version, bool put) {
    std::vector<std::uint32_t>& chars = index.version_chars;
    std::vector<std::int64_t>& noted_for = index.noted_for;
    if (noted_for.empty()) noted_for.assign(0x10000, -1);
    chars.clear();
    std::size_t astral = 0;  // code points past U+FFFF: at the end, sorted there
    const auto* p = reinterpret_cast<const unsigned char*>(folded.data());
    for (std::size_t k = 0; k < folded.size();) {
        std::size_t length = 1;
        const std::uint32_t cp = code_point(p + k, length);
        k += length;
        if (cp == kFoldNeverWritten) continue;
        if (cp > 0xFFFF) {
            chars.push_back(cp);
            ++astral;
        } else if (noted_for[cp] != version) {
            noted_for[cp] = version;
            chars.insert(chars.end() - static_cast<std::ptrdiff_t>(astral), cp);
        }
    }
    if (astral != 0) {
        const auto from = chars.end() - static_cast<std::ptrdiff_t>(astral);
        std::sort(from, chars.end());
        chars.erase(std::unique(from, chars.end()), chars.end());
    }
    // Cleared for the next version (this one again, where it is removed).
    for (const std::uint32_t ch : chars) {
        if (ch <= 0xFFFF) noted_for[ch] = -1;
    }
    index.chars_noted += chars.size();
    for (const std::uint32_t ch : chars) {
        if (put) {
            std::vector<std::int64_t>& ids = index.chars_put[ch];
            if (ids.empty() || ids.back() < version) {
                ids.push_back(version);
            } else {
                ids.insert(std::lower_bound(ids.begin(), ids.end(), version), version);
            }
            continue;
        }
        // A version put since the last write goes before it reaches the table.
        const auto noted = index.chars_put.find(ch);
        if (noted != index.chars_put.end()) {
            std::vector<std::int64_t>& ids = noted->second;
            const auto it = std::lower_bound(ids.begin(), ids.end(), version);
            if (it != ids.end() && *it == version) {
                ids.erase(it);
                continue;
            }
        }
        index.chars_removed[ch].push_back(version);
    }
}

}  // namespace

bool write_search_chars(SearchIndex& index) {
    bool ok = true;
    for (auto& noted : index.chars_removed) {
        for (const std::int64_t id : noted.second) ok = ok && remove_char(index, noted.first, id);
    }
    index.chars_removed.clear();
    std::vector<std::int64_t> ids;
    for (auto& noted : index.chars_put) {
        const std::uint32_t ch = noted.first;
        const std::vector<std::int64_t>& added = noted.second;
        if (added.empty() || !ok) continue;
        std::int64_t first = -1, last = 0;
        sqlite3_bind_int64(index.chars_last, 1, ch);
        if (!found_chunk(index.chars_last, first, last, ids)) first = -1;
        std::size_t k = 0;
        // Ids below the last chunk's end (given out again) one by one.
        while (k < added.size() && first >= 0 && added[k] <= last) ok = ok && insert_char(index, ch, added[k++]);
        if (k < added.size() && k > 0) {
            sqlite3_bind_int64(index.chars_last, 1, ch);
            if (!found_chunk(index.chars_last, first, last, ids)) first = -1;
        }
        // The rest onto the last chunk while it is small, then new chunks.
        std::size_t bytes = first >= 0 ? chunk_of(ids).size() : kChunkBytes;
        bool grown = false;
        while (k < added.size() && ok) {
            if (bytes >= kChunkBytes) {
                if (grown) ok = write_chunk(index, ch, first, ids);
                ids.clear();
                first = -1;
                bytes = 0;
            }
            bytes += ids.empty() ? 4 : 2;  // about what a delta takes
            ids.push_back(added[k++]);
            grown = true;
            if (first < 0) first = ids.front();
        }
        if (ok && grown) ok = write_chunk(index, ch, first, ids);
    }
    index.chars_put.clear();
    index.chars_noted = 0;
    return ok;
}

namespace {

// The query's words folded into the index's buffer, each noted as short
// (one or two characters) or not; `longs` counts the others.
SearchResult fold_words(SearchIndex& index, const Query& query, Word* words, std::size_t& longs) {
    std::vector<char>& buffer = index.folded;
    buffer.clear();
    longs = 0;
    for (std::size_t k = 0; k < query.count; ++k) {
        const std::size_t at = append_fold(buffer, {query.words[k].data, query.words[k].size});
        const std::size_t size = buffer.size() - at;
        for (std::size_t b = at; b < at + size; ++b) {
            if (buffer[b] == '\0') return SearchResult::word_with_nul;
        }
        words[k] = {at, size, characters(buffer.data() + at, size) < 3};
        longs += !words[k].short_word;
    }
    return SearchResult::ok;
}

// The words of three characters or more as one FTS5 expression of
// phrases, each in double quotes (a quote inside doubled): all must be in
// the row.
std::string phrases_of(const std::vector<char>& buffer, const Word* words, std::size_t count) {
    std::string phrases;
    for (std::size_t k = 0; k < count; ++k) {
        if (words[k].short_word) continue;
        if (!phrases.empty()) phrases += ' ';
        phrases += '"';
        for (std::size_t b = words[k].at; b < words[k].at + words[k].size; ++b) {
            if (buffer[b] == '"') phrases += '"';
            phrases += buffer[b];
        }
        phrases += '"';
    }
    return phrases;
}

// Where the rows come from: the phrases, else a word of one character
// (search_chars), else one of two (the trigrams that begin with it). Each
// other short word is then looked for in the row's own texts (on those
// rows only, not through its trigrams: a short word is often in most rows).
struct Lead {
    std::size_t word;  // the short word that gives the rows, or the count for the phrases
    bool by_chars;
    const char* sql;
};

Lead lead_of(const std::vector<char>& buffer, const Word* words, std::size_t count, std::size_t longs) {
    Lead lead{count, false, "SELECT rowid FROM search_text WHERE search_text MATCH ?1 ORDER BY rowid"};
    if (longs != 0) return lead;
    for (std::size_t k = 0; k < count && !lead.by_chars; ++k) {
        if (characters(buffer.data() + words[k].at, words[k].size) == 1) {
            lead.word = k;
            lead.by_chars = true;
        }
    }
    if (!lead.by_chars) lead.word = 0;
    lead.sql = lead.by_chars ? "SELECT versions FROM search_chars WHERE ch = ?1 ORDER BY first"
                             : "SELECT doc FROM temp.search_terms WHERE term >= ?1 AND term < ?2";
    return lead;
}

void bind_lead(sqlite3_stmt* s, const std::vector<char>& buffer, const Word* words, const Lead& lead,
               const std::string& phrases) {
    if (!phrases.empty()) {
        sqlite3_bind_text64(s, 1, phrases.data(), phrases.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (lead.by_chars) {
        std::size_t length = 1;
        sqlite3_bind_int64(s, 1, code_point(reinterpret_cast<const unsigned char*>(buffer.data() + words[lead.word].at),
                                            length));
    } else {
        std::string above(buffer.data() + words[lead.word].at, words[lead.word].size);
        above.append(kAboveAll, kAboveAllSize);
        sqlite3_bind_text64(s, 1, buffer.data() + words[lead.word].at, words[lead.word].size, SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        sqlite3_bind_text64(s, 2, above.data(), above.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
}

// Whether the version's own texts hold every short word but the lead
// (false too where its texts cannot be read).
bool holds_the_others(SearchIndex& index, const Word* words, std::size_t count, const Lead& lead, std::int64_t version) {
    SearchTexts& t = index.held;
    if (!index.texts_of(index.texts_context, version, t)) return false;
    std::size_t at[4], size[4];
    append_fields(index.checked, {span(t.title), span(t.handle), span(t.writer), span(t.body)}, at, size);
    for (std::size_t k = 0; k < count; ++k) {
        if (words[k].short_word && k != lead.word &&
            !holds(index.checked, at, size, index.folded.data() + words[k].at, words[k].size))
            return false;
    }
    return true;
}

}  // namespace

SearchResult search_versions(SearchIndex& index, const Query& query, SearchFound found, void* context) {
    if (query.count == 0) return SearchResult::no_word;
    Word words[kQueryMostWords];
    std::size_t longs = 0;
    const SearchResult folded = fold_words(index, query, words, longs);
    if (folded != SearchResult::ok) return folded;
    const std::vector<char>& buffer = index.folded;
    const std::string phrases = phrases_of(buffer, words, query.count);
    const Lead lead = lead_of(buffer, words, query.count, longs);
    const bool checks = query.count - longs > (longs == 0 ? 1u : 0u);
    if (checks && !index.texts_of) return SearchResult::store_error;

    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(index.db, lead.sql, -1, &s, nullptr) != SQLITE_OK) return SearchResult::store_error;
    bind_lead(s, buffer, words, lead, phrases);
    SearchResult result = SearchResult::ok;
    int rc = SQLITE_DONE;
    std::vector<std::int64_t> chunk;
    std::size_t in_chunk = 0;
    // The trigrams' places, a row each, term by term and in each term
    // version by version: the versions of each term once, then all of them
    // sorted here once (SQL's DISTINCT and ORDER BY, through a temporary
    // b-tree, took 1.7 times as long: ます on 250 logs, 83 against 49 ms).
    const bool by_terms = !lead.by_chars && phrases.empty();
    if (by_terms) {
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const std::int64_t doc = sqlite3_column_int64(s, 0);
            if (chunk.empty() || chunk.back() != doc) chunk.push_back(doc);
        }
        std::sort(chunk.begin(), chunk.end());
        chunk.erase(std::unique(chunk.begin(), chunk.end()), chunk.end());
    }
    for (;;) {
        std::int64_t version;
        if ((lead.by_chars || by_terms) && in_chunk < chunk.size()) {
            version = chunk[in_chunk++];
        } else if (by_terms) {
            break;
        } else {
            rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) break;
            if (lead.by_chars) {
                chunk.clear();
                in_chunk = 0;
                read_chunk(static_cast<const unsigned char*>(sqlite3_column_blob(s, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, 0)), chunk);
                continue;
            }
            version = sqlite3_column_int64(s, 0);
        }
        if (checks && !holds_the_others(index, words, query.count, lead, version)) continue;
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
