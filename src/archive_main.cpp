// talvern-archive: every message of every log once, in a SQLite store. The
// process's streams as the run finds them; archive/ does the rest.
#include "archive/commands.h"
#include "io/std_streams.h"
#include "sys/entry.h"

int talvern::program_main(int count, char** arguments, bool) {
    using namespace talvern;
    use_binary_standard_streams();
    return run_archive(count, arguments);
}
