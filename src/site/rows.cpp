#include "site/rows.h"

#include <sqlite3.h>

namespace talvern {

Rows::Rows(sqlite3* db, const char* sql) { failed = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK; }
Rows::~Rows() { sqlite3_finalize(s); }
Rows& Rows::bind(int at, long long value) {
    sqlite3_bind_int64(s, at, value);
    return *this;
}
Rows& Rows::bind(int at, const std::string& text) {
    sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}
bool Rows::next() {
    if (!s) return false;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed = true;
    sqlite3_reset(s);
    return false;
}
long long Rows::integer(int column) { return sqlite3_column_int64(s, column); }
bool Rows::is_null(int column) { return sqlite3_column_type(s, column) == SQLITE_NULL; }
std::string Rows::text(int column) {
    const void* p = sqlite3_column_blob(s, column);
    const int n = sqlite3_column_bytes(s, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

bool run_site_sql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace talvern
