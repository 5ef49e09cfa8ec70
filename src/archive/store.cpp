// The store's schema, its upgrades and its statements.
#include "archive/store.h"

#include <sqlite3.h>

#include "archive/archive_index.h"
#include "archive/person_lines.h"
#include "search/search_index.h"
#include "sys/files.h"

namespace talvern {

namespace {


// The schema of version 1.
//   logs: each input added, as it was when read.
//   messages: each message once; identity is the identifying values as
//     bytes (archive/copy.h), parent the message it answers or
//     parent_placeholder the one it answers that no log brought yet.
//   versions: each text of a message that differs (after trailing blanks);
//     shown is the most complete. frame keeps the copy's tag values and
//     text as read.
//   sightings: each place a version was seen: the log and the line.
const char kSchema[] = R"sql(
CREATE TABLE logs(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  tagged INTEGER NOT NULL,
  size INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  digest TEXT NOT NULL,
  messages INTEGER NOT NULL,
  added TEXT NOT NULL
);
CREATE TABLE placeholders(
  id INTEGER PRIMARY KEY,
  forum TEXT, room TEXT, number INTEGER NOT NULL,
  message_id TEXT NOT NULL UNIQUE,
  UNIQUE(forum, room, number)
);
CREATE TABLE messages(
  id INTEGER PRIMARY KEY,
  identity BLOB NOT NULL UNIQUE,
  message_id TEXT NOT NULL UNIQUE,
  forum TEXT, room TEXT, number TEXT, number_value INTEGER,
  user_id TEXT, date TEXT, time TEXT, title TEXT,
  comment INTEGER,
  parent INTEGER REFERENCES messages(id),
  parent_placeholder INTEGER REFERENCES placeholders(id),
  shown INTEGER
);
CREATE INDEX messages_room ON messages(forum, room, number_value);
CREATE INDEX messages_writer ON messages(user_id, number);
CREATE INDEX messages_answering ON messages(forum, room, comment);
CREATE INDEX messages_placeholder ON messages(parent_placeholder) WHERE parent_placeholder IS NOT NULL;
CREATE INDEX messages_thread_first ON messages(id) WHERE parent IS NULL AND parent_placeholder IS NULL;
CREATE TABLE versions(
  id INTEGER PRIMARY KEY,
  message INTEGER NOT NULL REFERENCES messages(id),
  title TEXT, handle TEXT,
  text TEXT NOT NULL,
  lines INTEGER NOT NULL,
  replaced INTEGER NOT NULL,
  frame BLOB NOT NULL
);
CREATE INDEX versions_message ON versions(message);
CREATE TABLE sightings(
  version INTEGER NOT NULL REFERENCES versions(id),
  log INTEGER NOT NULL REFERENCES logs(id),
  line INTEGER NOT NULL,
  PRIMARY KEY(log, line, version)
) WITHOUT ROWID;
CREATE INDEX sightings_version ON sightings(version);
)sql";

// Waits for another add; past three seconds says so, once.
int busy(void* context, int tries) {
    Store& store = *static_cast<Store*>(context);
    if (tries * 20 >= 3000 && !store.waited_said) {
        say(error_lines(),
            {"talvern-archive: ", store.path.c_str(), ": another run is writing the archive; waiting for it\n"});
        store.waited_said = true;
    }
    if (tries * 20 > 30 * 60 * 1000) return 0;  // half an hour: give up
    sqlite3_sleep(20);
    return 1;
}

int user_version(Store& store) {
    Statement s(store, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : -1;
}

}  // namespace

Statement::Statement(Store& on, const char* sql) : store(&on) {
    if (sqlite3_prepare_v2(on.db, sql, -1, &s, nullptr) != SQLITE_OK) {
        on.failed = true;
        say(error_lines(), {"talvern-archive: ", on.path.c_str(), ": ", sqlite3_errmsg(on.db), "\n"});
    }
}
Statement::~Statement() { sqlite3_finalize(s); }
Statement& Statement::bind(int at, long long value) {
    sqlite3_bind_int64(s, at, value);
    return *this;
}
Statement& Statement::bind(int at, const std::string& text) {
    sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::bind_blob(int at, const std::string& bytes) {
    sqlite3_bind_blob(s, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::bind_null(int at) {
    sqlite3_bind_null(s, at);
    return *this;
}
bool Statement::step() {
    if (!s) return false;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        store->failed = true;
        say(error_lines(), {"talvern-archive: ", sqlite3_errmsg(sqlite3_db_handle(s)), "\n"});
    }
    sqlite3_reset(s);
    return false;
}
void Statement::done() {
    while (step()) {
    }
    // A statement whose prepare failed has nothing to clear (the failure was said then).
    if (s) sqlite3_clear_bindings(s);
}
long long Statement::integer(int column) { return sqlite3_column_int64(s, column); }
bool Statement::is_null(int column) { return sqlite3_column_type(s, column) == SQLITE_NULL; }
std::string Statement::text(int column) {
    const void* p = sqlite3_column_blob(s, column);
    const int n = sqlite3_column_bytes(s, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

Statement& prepared(Store& store, const char* sql) {
    std::unique_ptr<Statement>& kept = store.prepared[sql];
    if (!kept) {
        kept.reset(new Statement(store, sql));
    } else if (kept->s) {
        sqlite3_reset(kept->s);
        sqlite3_clear_bindings(kept->s);
    }
    return *kept;
}

bool run_sql(Store& store, const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(store.db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    store.failed = true;
    if (error) *error = message ? message : "failed";
    sqlite3_free(message);
    return false;
}

bool begin_writing(Store& store) {
    std::string error;
    if (run_sql(store, "BEGIN IMMEDIATE", &error)) return true;
    say(error_lines(), {"talvern-archive: ", store.path.c_str(), ": ", error.c_str(), "\n"});
    return false;
}

bool commit_writing(Store& store, const char* undone) {
    std::string error;
    if (!store.failed && !write_archive_index(store)) {
        error = store_error(store);
        store.failed = true;
    }
    if (!store.failed && run_sql(store, "COMMIT", &error)) return true;
    // A statement that failed said so in its own line.
    say(error_lines(), {"talvern-archive: ", store.path.c_str(), ": ",
                        error.empty() ? "a step failed (see above)" : error.c_str(), "; ", undone, "\n"});
    run_sql(store, "ROLLBACK");
    return false;
}

std::string store_error(Store& store) { return store.db ? sqlite3_errmsg(store.db) : "not open"; }
bool store_failed(Store& store) { return store.failed; }

StoreOpen open_store(Store& store, const std::string& archive, bool create, std::string& error) {
    store.path = archive + "/messages.sqlite";
    PathFacts facts{};
    if (sys_path_facts(archive.c_str(), facts) != 0 || facts.kind == PathKind::missing) {
        if (!create) {
            error = archive + ": no archive there";
            return StoreOpen::missing;
        }
        if (sys_make_folder(archive.c_str()) != 0) {
            error = archive + ": cannot make the folder";
            return StoreOpen::failed;
        }
    } else if (facts.kind != PathKind::folder) {
        error = archive + ": not a folder (an archive is a folder)";
        return StoreOpen::failed;
    }
    PathFacts file{};
    sys_path_facts(store.path.c_str(), file);
    if (file.kind == PathKind::missing && !create) {
        error = archive + ": no archive there (no messages.sqlite)";
        return StoreOpen::missing;
    }
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(store.path.c_str(), &store.db, flags, nullptr) != SQLITE_OK) {
        error = store.path + ": " + store_error(store);
        return StoreOpen::failed;
    }
    // A new store's pages hold several versions each (a version's row is
    // often near half the default page's size).
    if (file.kind == PathKind::missing && !run_sql(store, "PRAGMA page_size=16384", &error)) {
        error = store.path + ": " + error;
        return StoreOpen::failed;
    }
    sqlite3_busy_handler(store.db, busy, &store);
    sqlite3_extended_result_codes(store.db, 1);
    // A rollback journal, written through before each commit: killed at any
    // moment, the store is as it was before the add or after it.
    if (!run_sql(store, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA trusted_schema=OFF; PRAGMA cache_size=-131072", &error)) {
        error = store.path + ": " + error;
        return StoreOpen::failed;
    }
    // The schema made, or brought up to this version, in one transaction.
    if (!run_sql(store, "BEGIN IMMEDIATE", &error)) {
        error = store.path + ": " + error;
        return StoreOpen::failed;
    }
    const int version = user_version(store);
    bool ok = version >= 0;
    if (version > kStoreVersion) {
        run_sql(store, "ROLLBACK");
        error = store.path + ": made by a newer talvern-archive (store version " + std::to_string(version) +
                ", this one knows " + std::to_string(kStoreVersion) + "): use that one";
        return StoreOpen::newer;
    }
    if (ok && version == 0) {
        Statement tables(store, "SELECT count(*) FROM sqlite_schema");
        if (tables.step() && tables.integer(0) != 0) {
            run_sql(store, "ROLLBACK");
            error = store.path + ": not an archive's store (it holds other tables)";
            return StoreOpen::failed;
        }
        tables.done();
        ok = run_sql(store, kSchema, &error);
    }
    // Each version's step from the one before. 2: the search index
    // contentless, and the texts after a U+0000 in it; made again from the
    // versions below.
    if (ok && version == 1) ok = run_sql(store, "DROP TABLE IF EXISTS search_text", &error);
    if (ok && version != kStoreVersion) {
        ok = run_sql(store, ("PRAGMA user_version=" + std::to_string(kStoreVersion)).c_str(), &error);
    }
    if (ok) ok = keep_archive_index(store, error);
    if (!ok || !run_sql(store, "COMMIT", &error)) {
        run_sql(store, "ROLLBACK");
        error = store.path + ": " + (error.empty() ? store_error(store) : error);
        return StoreOpen::failed;
    }
    store.failed = false;
    return StoreOpen::opened;
}

void close_store(Store& store) {
    if (store.index) close_search_index(*store.index);
    delete store.index;
    store.index = nullptr;
    store.prepared.clear();
    if (store.db) sqlite3_close(store.db);
    store.db = nullptr;
}

}  // namespace talvern
