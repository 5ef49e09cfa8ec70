// talvern-archive search: the messages that hold every word.
#pragma once

namespace talvern {

// The arguments after "search": ARCHIVE, the filters, the words. Answers
// the exit status: 0 found, 1 none found, 2 a usage error, 3 the archive
// could not be used.
int run_search(int count, char** arguments);

}  // namespace talvern
