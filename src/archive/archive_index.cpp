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

void defer_archive_index(Store& store) {
    // FTS5 holds this many bytes of terms before it writes them out as a
    // segment (1 MiB unless told): segments sixteen times as large are merged
    // that many times less, for some 50 MB of memory more. Kept in the
    // index's own settings; written where it is not there (an add that adds
    // nothing writes nothing).
    bool told = false;
    {
        Statement there(store, "SELECT count(*) FROM search_text_config WHERE k = 'hashsize' AND v = 16777216");
        told = there.step() && there.integer(0) != 0;
        there.done();
    }
    if (!told) run_sql(store, "INSERT INTO search_text(search_text, rank) VALUES ('hashsize', 16777216)");
    Statement next(store, "SELECT coalesce(max(id), 0) + 1 FROM versions");
    store.unindexed_from = next.step() ? next.integer(0) : 0;
    next.done();
}

// Read, then put by INSERT ... VALUES, one version at a time (an INSERT ...
// SELECT into FTS5 takes a statement journal, and so a savepoint).
bool index_deferred_versions(Store& store) {
    const long long from = store.unindexed_from;
    store.unindexed_from = 0;
    if (from <= 0 || !store.index) return true;
    Statement s(store, "SELECT v.id, v.title, v.handle, m.user_id, v.text FROM versions v "
                       "JOIN messages m ON m.id = v.message WHERE v.id >= ?1 ORDER BY v.id");
    s.bind(1, from);
    SearchTexts& t = store.index->held;
    bool ok = true;
    while (ok && s.step()) {
        t.title = s.text(1);
        t.handle = s.text(2);
        t.writer = s.text(3);
        t.body = s.text(4);
        ok = put_search_version(*store.index, s.integer(0), fields_of(t));
    }
    s.done();
    held(store, ok);
    return ok && !store.failed;
}

// The index keeps no texts: a version goes out of it by the texts it went
// in with, read again from its row (which is never changed once written).
void unindex_version(Store& store, long long version) {
    if (store.unindexed_from > 0 && version >= store.unindexed_from) return;  // not in it yet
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

}  // namespace talvern
