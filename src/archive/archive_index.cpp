#include "archive/archive_index.h"

#include "search/search_index.h"

namespace talvern {

namespace {

// A version's row of the index: its own texts and its message's ID.
const char kIndexVersions[] =
    "INSERT INTO search_text(rowid, title, handle, writer, body) "
    "SELECT v.id, search_field(v.title), search_field(v.handle), search_field(m.user_id), search_field(v.text) "
    "FROM versions v JOIN messages m ON m.id = v.message";

}  // namespace

bool keep_archive_index(Store& store, std::string& error) {
    bool made = false;
    {
        Statement there(store, "SELECT count(*) FROM sqlite_schema WHERE name = 'search_text'");
        made = there.step() && there.integer(0) == 0;
        there.done();
    }
    const bool ok = add_search_field_function(store.db) && create_search_index(store.db) &&
                    (!made || run_sql(store, kIndexVersions, &error));
    if (!ok && error.empty()) error = store_error(store);
    return ok;
}

void index_version(Store& store, long long version) {
    // Read, then inserted by VALUES: an INSERT ... SELECT of one row into
    // FTS5 inside the add's savepoint costs three times as much (measured;
    // a statement journal for each, where VALUES of one row takes none).
    Statement read(store, "SELECT v.title, v.handle, m.user_id, v.text FROM versions v "
                          "JOIN messages m ON m.id = v.message WHERE v.id = ?1");
    read.bind(1, version);
    if (!read.step()) return;
    Statement put(store, "INSERT INTO search_text(rowid, title, handle, writer, body) "
                         "VALUES (?1, search_field(?2), search_field(?3), search_field(?4), search_field(?5))");
    put.bind(1, version);
    for (int k = 0; k < 4; ++k) {
        if (read.is_null(k)) {
            put.bind_null(2 + k);
        } else {
            put.bind(2 + k, read.text(k));
        }
    }
    read.done();
    put.done();
}

// The index keeps no texts: a version goes out of it by the texts it went
// in with, made again from its row (which is never changed once written).
void unindex_version(Store& store, long long version) {
    Statement s(store, "INSERT INTO search_text(search_text, rowid, title, handle, writer, body) "
                       "SELECT 'delete', v.id, search_field(v.title), search_field(v.handle), search_field(m.user_id), "
                       "search_field(v.text) FROM versions v JOIN messages m ON m.id = v.message WHERE v.id = ?1");
    s.bind(1, version);
    s.done();
}

void unindex_unseen_versions(Store& store) {
    run_sql(store, "INSERT INTO search_text(search_text, rowid, title, handle, writer, body) "
                   "SELECT 'delete', v.id, search_field(v.title), search_field(v.handle), search_field(m.user_id), "
                   "search_field(v.text) FROM versions v JOIN messages m ON m.id = v.message "
                   "WHERE v.id NOT IN (SELECT version FROM sightings)");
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

}  // namespace talvern
