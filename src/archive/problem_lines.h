// The lines about an add's inputs on standard error: each names its file
// first, shown safe as talvern-batch shows its names.
#pragma once

#include "base/text_form.h"
#include "io/log_writer.h"

namespace talvern {

// The form names are shown in (the user's character set); bytes until set.
void set_problem_form(TextForm form);

// Begins a line about `path` ("PATH: ", or "PATH:LINE: " where `line` is
// not negative) and answers the writer for the rest of it.
LogWriter& begin_problem(const char* path, long long line = -1);

// Writes ": " and the system's words for `error` (an errno), where not 0.
void write_error_words(int error);

// Ends the line, written out at once.
void end_problem();

}  // namespace talvern
