// The search the pages run: the fold's table as a classic script, and the
// index in classic scripts loaded only as a query needs them (no fetch and
// no modules: a page opened from a file may load nothing else).
//
// s/i/meta.js      the index's shape: buckets, where each text segment begins
// s/i/p-N.js       postings: each character and each pair of characters of
//                  the folded fields, to the versions (by their order) that
//                  hold it; a key's bucket is its FNV-1a over code points
// s/i/t-N.js       the folded title, handle, ID and text of each version, by
//                  its message's place in the archive's order
// s/i/r-N.js       each message's Message-ID, address and line of results
// A word is looked for by its characters' postings, then found or not in
// the folded fields: the answer is the command line's, exactly.
#pragma once

#include <string>

#include "site/model.h"
#include "site/site_files.h"

struct sqlite3;

namespace talvern {

bool write_search_data(SiteFiles& files, const SiteModel& model, sqlite3* db);

// The fold's table as the script s/fold.js.
std::string fold_script();

// The search page and its script.
std::string search_page();
extern const char kSearchScript[];
extern const char kSiteStyle[];

}  // namespace talvern
