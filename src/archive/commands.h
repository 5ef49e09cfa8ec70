// talvern-archive's command line: add, export, remove and check, each with
// --help; a usage error is one line and status 2.
#pragma once

namespace talvern {

// The arguments after the program's name, as UTF-8 or the bytes typed.
// Answers the exit status: 0 done, 1 done with problems named, 2 a usage
// error, 3 the archive could not be used.
int run_archive(int count, char** arguments);

}  // namespace talvern
