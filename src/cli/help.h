// What --help answers.
#pragma once

#include "cli/option_text.h"
#include "io/log_writer.h"

namespace talvern {

// Writes the help: how the command is typed, a line for each option, the
// nine -D words in the character set the option texts come in, and where
// the manual is on this system.
void write_help(LogWriter& writer, TextForm form);

// Writes the nine category words, each after a blank, in the character set
// of `form`.
void write_category_words(LogWriter& writer, TextForm form);

}  // namespace talvern
