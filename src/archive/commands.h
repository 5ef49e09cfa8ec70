// talvern-archive's command line: add, export, remove and check, each with
// --help; a usage error is one line and status 2.
#pragma once

#include "run/option_text.h"

namespace talvern {

// The arguments after the program's name, as UTF-8 or the bytes typed
// (`form`: how the filter's option texts among them are read).
// Answers the exit status: 0 done, 1 done with problems named, 2 a usage
// error, 3 the archive could not be used. Where the console is the
// program's own (files dropped onto it) and the first argument is no
// command, the arguments are paths to add to an archive beside the first.
int run_archive(int count, char** arguments, TextForm form, bool console_is_own);

}  // namespace talvern
