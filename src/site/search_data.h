// The search the pages run: the fold's table as a classic script, and the
// index in classic scripts loaded only as a query needs them (no fetch and
// no modules: a page opened from a file may load nothing else). The
// index's layout: search_index.cpp.
#pragma once

#include <string>

#include "site/model.h"
#include "site/site_files.h"

struct sqlite3;

namespace talvern {

// The index of every version of `model`'s messages. Segments the store
// says are whole are kept as they are; the versions none holds go into a
// new one. False where the store said no.
bool write_search_data(SiteFiles& files, const SiteModel& model, sqlite3* db);

// The fold's table as the script s/fold.js.
std::string fold_script();

// The search page and its script.
std::string search_page();
extern const char kSearchScript[];
extern const char kSiteStyle[];

}  // namespace talvern
