// A statement of the store's, read row by row (the site only reads, but for
// its own table of addresses). Values go in as bound parameters only.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace talvern {

struct Rows {
    sqlite3_stmt* s = nullptr;
    bool failed = false;
    Rows(sqlite3* db, const char* sql);
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    Rows& bind(int at, long long value);
    Rows& bind(int at, const std::string& text);
    bool next();   // a row is there; after the last, ready to run again
    long long integer(int column);
    bool is_null(int column);
    std::string text(int column);
};

bool run_site_sql(sqlite3* db, const char* sql);

}  // namespace talvern
