// The names of a run: which files are logs, what each output is called,
// the temporary names of outputs being written, and a name as shown.
#pragma once

#include <cstddef>

#include "run/option_text.h"
#include "io/log_writer.h"

namespace talvern {

// Answers whether a folder's entry is a log to convert: a name ending in
// .txt or .log in any case, not hidden (no "." in front).
bool is_log_name(const char* name);

// Answers whether a name is one a run gives an output while it is written
// (".talvern-batch-...tmp").
bool is_temporary_name(const char* name);

// Writes into `out` (room for `room` bytes) the output's name for the log
// `name`: its extension replaced by .TAG, by .tag where the extension is in
// lower case (a name without one gets .TAG). Answers false where it does
// not fit.
bool output_name(const char* name, char* out, std::size_t room);

// Writes into `out` the temporary name of the `count`-th output of the
// process `process`, in the folder of `target`. Answers false where it does
// not fit.
bool temporary_path(const char* target, unsigned long process, unsigned long count, char* out, std::size_t room);

// Answers where the last path component of `path` begins.
const char* last_component(const char* path);

// Writes a file name for a person: each byte a terminal would misread (a
// control byte; in the UTF-8 form, a byte of no well-formed character, or
// a C1 control) as "?".
void write_shown_name(LogWriter& writer, const char* name, TextForm form);

}  // namespace talvern
