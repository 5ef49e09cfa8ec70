// The names of the walk: which entries are logs, what each output is
// called, and the temporary names of outputs being written.
#pragma once

#include <cstddef>

namespace talvern {

// Answers whether a folder's entry is a log to convert: a name ending in
// .txt or .log in any case, not hidden (no "." in front).
bool is_log_name(const char* name);

// Answers whether a name is a tagged file's: ending in .tag, in any case.
bool is_tagged_name(const char* name);

// Answers whether a name is one a run gives an output while it is written
// (".talvern-batch-...tmp").
bool is_temporary_name(const char* name);

// Writes into `out` (room for `room` bytes) the output's name for the log
// `name`: its extension replaced by .TAG, by .tag where the extension is in
// lower case (a name without one gets .TAG). Answers false where it does
// not fit.
bool output_name(const char* name, char* out, std::size_t room);

// Writes into `out` the temporary name (an entry of the output's folder)
// of the `count`-th output of the process `process`. Answers false where
// it does not fit.
bool temporary_name(unsigned long process, unsigned long count, char* out, std::size_t room);

// Answers where the last path component of `path` begins.
const char* last_component(const char* path);

}  // namespace talvern
