// The search index kept with the store: search_text (search/search_index.h)
// holds every version's title, handle, writer's ID and text, folded. Each
// change of the versions table changes it in the same transaction (FTS5's
// tables are no innocuous ones, so no trigger of a store opened with
// trusted_schema off may write them: the writers call these).
#pragma once

#include <string>

#include "archive/store.h"
#include "search/search_index.h"

namespace talvern {

// On a store just opened, inside the transaction that makes or upgrades
// its schema: the connection's search_field function, and the index made
// where it is not yet (or not whole) and filled from every version there,
// open as store.index. Searches open it with open_search_index on store.db.
bool keep_archive_index(Store& store, std::string& error);

// A version just inserted into the index; one about to be deleted out of
// it; and, before versions no log sees any more are deleted, those.
void index_version(Store& store, long long version);
void unindex_version(Store& store, long long version);
void unindex_unseen_versions(Store& store);

// What the index notes as versions go in and out, written before a
// transaction commits (commit_writing calls it); and forgotten from the
// version `first_version` on where a savepoint is rolled back.
bool write_archive_index(Store& store);
void archive_index_rolled_back(Store& store, long long first_version);

// A version's texts from the store (`context` the Store), for a search's
// SearchIndex::texts_of.
bool versions_texts(void* context, std::int64_t version, SearchTexts& texts);

}  // namespace talvern
