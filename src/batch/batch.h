// talvern-batch: many logs converted at once, each output renamed into
// place only when whole, every problem named with its log.
#pragma once

#include "run/options.h"
#include "io/log_writer.h"

namespace talvern {

// What the process gives a run: its standard streams and what they are.
struct BatchStreams {
    int in_fd;               // standard input, for the PATH "-"
    int out_fd;              // standard output: --help, --version, "-"
    int err_fd;              // the lines for the person
    bool err_is_terminal;    // the progress line is drawn there
    bool console_is_own;     // Windows: the console opened for this program alone
    int processors;          // how many the process may use
    int free_processors = 0;  // of those, left free by other programs when the run began (0: not known)
};

// A run's storage (batch/storage.h), the caller's.
struct BatchStorage;

// Runs talvern-batch on the arguments after its name and answers the exit
// status: 0 when every log was converted or kept, 1 when any failed, 2 for
// a usage error.
int run_batch(const CommandLine& line, const BatchStreams& streams, BatchStorage& storage);

}  // namespace talvern
