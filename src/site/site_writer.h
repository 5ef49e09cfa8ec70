// The archive as a folder of web pages, ARCHIVE/site/, written again from
// the store: the rooms, the threads, the writers, the months and the logs,
// and the search that runs in the page.
#pragma once

#include <string>

struct sqlite3;

namespace talvern {

struct SiteTotals {
    long long written = 0;    // files whose bytes changed
    long long unchanged = 0;
    long long removed = 0;    // files no longer made
};

// Writes `archive`/site from the store `db` (of that archive). Where it
// fails, `error` says why in one line; every page already there stays whole.
bool write_site(sqlite3* db, const std::string& archive, SiteTotals& totals, std::string& error);

}  // namespace talvern
