// The exact search index, in the archive's SQLite store: the folded title,
// handle, ID and text of every version of a message, under FTS5's trigram
// tokenizer, in a contentless table (the store holds the texts once, in its
// own tables). A word of three characters or more (after folding) is found
// by its phrase, which the trigrams answer exactly; a word of one character
// by a table of our own (search_chars: for each character, the versions
// that hold it, in chunks of delta-coded ids); a word of two by the
// trigrams that begin with it, which each field's end makes exact: every
// field is stored with two kFoldNeverWritten after it, so that each place in
// it begins a trigram, and each U+0000 of it as one kFoldNeverWritten (the
// trigram tokenizer ends a text at U+0000; no word holds either). A short
// word beside others is looked for in the texts of the rows the others
// find, folded as the index folds them. Nothing else is relied on (no LIKE,
// whose answers for one or two characters differ between SQLite's
// versions). Every value goes in as a bound parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "search/query.h"

struct sqlite3;
struct sqlite3_stmt;

namespace talvern {

struct TextSpan {
    const char* data;
    std::size_t size;
};

// The texts of one version as the archive holds them (UTF-8).
struct SearchFields {
    TextSpan title;
    TextSpan handle;
    TextSpan writer;  // the ID
    TextSpan body;
};

// The texts of one version, held.
struct SearchTexts {
    std::string title, handle, writer, body;
};

// The most ids of characters noted before they are written: 8 M, 64 MB
// (and at most as much again of the lists' spare room).
inline constexpr std::size_t kMostCharsNoted = std::size_t{1} << 23;

// An open index: the connection it is in, its statements, the buffers
// texts and words are folded into (grown to the largest, kept), and where
// a version's texts are read from (for a search of short words beside
// others: the caller's, set after open_search_index).
struct SearchIndex {
    sqlite3* db = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::vector<char> folded;
    std::vector<char> checked;
    bool (*texts_of)(void* context, std::int64_t version, SearchTexts& texts) = nullptr;
    void* texts_context = nullptr;
    SearchTexts held;
    // The characters of versions put and removed since the last write of
    // search_chars (each list ascending), how many ids they hold, and its
    // statements. Past `chars_most` ids they are written at once, so that
    // an add of any size holds no more than that.
    std::map<std::uint32_t, std::vector<std::int64_t>> chars_put, chars_removed;
    std::size_t chars_noted = 0;
    std::size_t chars_most = kMostCharsNoted;
    // While a version's characters are noted, the version for each
    // character of the Basic Multilingual Plane met in it (-1 between
    // versions): each once, without a sort.
    std::vector<std::int64_t> noted_for;
    std::vector<std::uint32_t> version_chars;
    sqlite3_stmt* chars_last = nullptr;
    sqlite3_stmt* chars_at = nullptr;
    sqlite3_stmt* chars_write = nullptr;
    sqlite3_stmt* chars_drop = nullptr;
    sqlite3_stmt* chars_read = nullptr;
};

enum class SearchResult {
    ok,
    no_word,        // the query has no word
    word_with_nul,  // a word holds U+0000, which a phrase cannot
    store_error,    // SQLite said no: sqlite3_errmsg(db) tells why
    stopped,        // the caller's function asked to stop
};

// The index's tables (search_text, its rowid the version's id, and
// search_chars), made in the store where they are not there: a step of
// making the archive's schema, inside its transaction. False where SQLite
// says no.
bool create_search_index(sqlite3* db);

// Opens the index of `db` (made before) for puts, removals and searches on
// this connection; close_search_index before the connection closes.
bool open_search_index(SearchIndex& index, sqlite3* db);
void close_search_index(SearchIndex& index);

// search_field(text) on the connection: a text as the index holds it (its
// fold and the field's end; NULL as no text), for the statements of a
// store that put its versions into the index and take them out.
// Deterministic; a connection's own.
bool add_search_field_function(sqlite3* db);

// A version's texts into the index, and out: a removal is given the texts
// the version was put with (a contentless table keeps none). Both belong
// in the transaction that adds or removes the version.
bool put_search_version(SearchIndex& index, std::int64_t version, const SearchFields& fields);
bool remove_search_version(SearchIndex& index, std::int64_t version, const SearchFields& fields);

// The characters of a version put into the index or removed from it, noted
// for search_chars (both the index's own put and removal note them; a
// store that puts versions by SQL notes them here); write_search_chars
// writes what is noted, before the transaction commits (a put writes it
// too, once the index holds `chars_most` ids noted). Nothing noted is ever
// forgotten: no put or removal belongs inside a savepoint that may be rolled
// back (the archive's add puts its versions after its inputs' savepoints).
void note_search_chars(SearchIndex& index, std::int64_t version, const SearchFields& fields, bool put);
bool write_search_chars(SearchIndex& index);

// Every version whose texts hold all the words of `query` (each word in
// one field, after folding), in ascending order, given to `found` (return
// false to stop).
using SearchFound = bool (*)(void* context, std::int64_t version);
SearchResult search_versions(SearchIndex& index, const Query& query, SearchFound found, void* context);

}  // namespace talvern
