// What --help answers.
#pragma once

#include "run/option_text.h"
#include "io/log_writer.h"

namespace talvern {

// Writes the help: how the command is typed, a line for each option, the
// nine -D words in the character set the option texts come in, and where
// the manual is on this system.
void write_help(LogWriter& writer, TextForm form);

}  // namespace talvern
