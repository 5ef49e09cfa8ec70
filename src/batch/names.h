// A name as shown to a person.
#pragma once

#include "cli/option_text.h"
#include "io/log_writer.h"

namespace talvern {

// Writes a file name for a person: each byte a terminal would misread (a
// control byte; in the UTF-8 form, a byte of no well-formed character, or
// a C1 control) as "?".
void write_shown_name(LogWriter& writer, const char* name, TextForm form);

}  // namespace talvern
