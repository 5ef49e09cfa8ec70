// The archive's store: ARCHIVE/messages.sqlite, its schema and its version,
// and the few calls every command makes on it. Every value goes in as a
// bound parameter; no SQL text is ever made of a log's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace talvern {

// The schema's version, in PRAGMA user_version. A store of an older
// version is brought up to this one; a newer one is refused.
inline constexpr int kStoreVersion = 2;

struct Statement;
struct SearchIndex;

struct Store {
    sqlite3* db = nullptr;
    std::string path;  // of messages.sqlite
    bool waited_said = false;
    bool failed = false;  // a statement failed since the store was opened: no commit
    // The statements run for each message, prepared once (by their SQL).
    std::map<std::string, std::unique_ptr<Statement>> prepared;
    // The search index as the writers keep it (archive_index.h), from the
    // open to close_store.
    SearchIndex* index = nullptr;
    // Versions from this id on (0: none) go into the search index together
    // as the add ends (archive_index.h), not one by one as they are written.
    long long unindexed_from = 0;
};

enum class StoreOpen { opened, missing, newer, failed };

// Opens ARCHIVE/messages.sqlite; with `create`, makes the folder and the
// store where they are not yet. `error` tells what failed, in one line.
StoreOpen open_store(Store& store, const std::string& archive, bool create, std::string& error);
void close_store(Store& store);

// A statement, its parameters bound from 1 on.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Store* store;  // whose `failed` a failure sets
    Statement(Store& on, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int at, long long value);
    Statement& bind(int at, const std::string& text);    // TEXT
    Statement& bind_blob(int at, const std::string& bytes);
    Statement& bind_null(int at);
    bool step();   // a row is there
    void done();   // runs it to its end, and is ready to run again
    long long integer(int column);
    bool is_null(int column);
    std::string text(int column);
};

// A statement run again and again (for each message), prepared on its
// first use and kept with the store: reset, no parameter bound. Not for a
// statement whose rows are still being read where the same SQL runs again.
Statement& prepared(Store& store, const char* sql);

// Runs SQL without parameters (the store's own statements only); answers
// false, with the error in `error`, where it failed.
bool run_sql(Store& store, const char* sql, std::string* error = nullptr);

// A transaction that writes: begun at once (another writer waited for), and
// committed where no statement failed since the store was opened, else
// rolled back with a line that says `undone` ("nothing added").
bool begin_writing(Store& store);
bool commit_writing(Store& store, const char* undone);

// The last error of the store, for a line of its own.
std::string store_error(Store& store);
bool store_failed(Store& store);  // a statement failed since the store was opened

}  // namespace talvern
