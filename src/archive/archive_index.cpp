#include "archive/archive_index.h"

#include <vector>

#include "archive/person_lines.h"
#include "search/search_index.h"

namespace talvern {

namespace {

bool versions_texts_of(Store& store, long long version, SearchTexts& texts) {
    return versions_texts(&store, version, texts);
}

SearchFields fields_of(const SearchTexts& t) {
    return {{t.title.data(), t.title.size()}, {t.handle.data(), t.handle.size()}, {t.writer.data(), t.writer.size()},
            {t.body.data(), t.body.size()}};
}

}  // namespace

bool keep_archive_index(Store& store, std::string& error) {
    bool made = false;
    {
        Statement there(store, "SELECT count(*) FROM sqlite_schema WHERE name IN ('search_text', 'search_chars')");
        made = there.step() && there.integer(0) != 2;
        there.done();
    }
    if (made && !run_sql(store, "DROP TABLE IF EXISTS search_text; DROP TABLE IF EXISTS search_chars", &error))
        return false;
    store.index = new SearchIndex;
    bool ok = add_search_field_function(store.db) && create_search_index(store.db) &&
              open_search_index(*store.index, store.db);
    if (ok && made) {
        // Every version there into the index.
        std::vector<long long> ids;
        {
            Statement all(store, "SELECT id FROM versions ORDER BY id");
            while (all.step()) ids.push_back(all.integer(0));
        }
        SearchTexts texts;
        for (const long long id : ids) {
            ok = ok && versions_texts_of(store, id, texts) && put_search_version(*store.index, id, fields_of(texts));
        }
        ok = ok && write_search_chars(*store.index);
    }
    if (!ok && error.empty()) error = store_error(store);
    return ok;
}

namespace {

// A put or removal that SQLite refused fails the store's transaction.
void held(Store& store, bool ok) {
    if (ok) return;
    say(error_lines(), {"talvern-archive: ", store.path.c_str(), ": ", store_error(store).c_str(), "\n"});
    store.failed = true;
}

}  // namespace

// Read, then put by INSERT ... VALUES: an INSERT ... SELECT of one row into
// FTS5 inside the add's savepoint costs three times as much (measured; a
// statement journal for each, where VALUES of one row takes none).
void index_version(Store& store, long long version) {
    SearchTexts& texts = store.index->held;
    if (versions_texts_of(store, version, texts)) held(store, put_search_version(*store.index, version, fields_of(texts)));
}

// The index keeps no texts: a version goes out of it by the texts it went
// in with, read again from its row (which is never changed once written).
void unindex_version(Store& store, long long version) {
    SearchTexts& texts = store.index->held;
    if (versions_texts_of(store, version, texts))
        held(store, remove_search_version(*store.index, version, fields_of(texts)));
}

void unindex_unseen_versions(Store& store) {
    std::vector<long long> ids;
    {
        Statement unseen(store, "SELECT id FROM versions WHERE id NOT IN (SELECT version FROM sightings)");
        while (unseen.step()) ids.push_back(unseen.integer(0));
    }
    for (const long long id : ids) unindex_version(store, id);
}

bool versions_texts(void* context, std::int64_t version, SearchTexts& texts) {
    Store& store = *static_cast<Store*>(context);
    Statement& s = prepared(store, "SELECT v.title, v.handle, m.user_id, v.text FROM versions v "
                                   "JOIN messages m ON m.id = v.message WHERE v.id = ?1");
    s.bind(1, static_cast<long long>(version));
    const bool there = s.step();
    if (there) {
        texts.title = s.text(0);
        texts.handle = s.text(1);
        texts.writer = s.text(2);
        texts.body = s.text(3);
    }
    s.done();
    return there;
}

bool write_archive_index(Store& store) { return !store.index || write_search_chars(*store.index); }

void archive_index_rolled_back(Store& store, long long first_version) {
    if (store.index) forget_search_chars_from(*store.index, first_version);
}

}  // namespace talvern
