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

// A version about to be deleted out of the index (one the add has not put
// in yet is left: it is not there); and, before versions no log sees any
// more are deleted, those.
void unindex_version(Store& store, long long version);
void unindex_unseen_versions(Store& store);

// An add's versions go into the index together, as the add ends: from
// defer_archive_index on, each version written from then on waits (and a
// savepoint rolled back takes it with its row), until index_deferred_versions
// puts every one of them there is, in the order of their ids. FTS5 writes
// its pending terms out at each savepoint; one by one, the index was
// written in as many small pieces as inputs, and merged again and again.
void defer_archive_index(Store& store);
bool index_deferred_versions(Store& store);

// What the index notes as versions go in and out, written before a
// transaction commits (commit_writing calls it).
bool write_archive_index(Store& store);

// A version's texts from the store (`context` the Store), for a search's
// SearchIndex::texts_of.
bool versions_texts(void* context, std::int64_t version, SearchTexts& texts);

}  // namespace talvern
