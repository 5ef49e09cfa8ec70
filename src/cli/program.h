// The program as a whole, over any byte streams: options, -V / -H, the
// conversion and its diagnostics.
#pragma once

#include "io/log_writer.h"
#include "run/conversion_call.h"
#include "run/hints.h"
#include "run/options.h"

namespace talvern {

// What a run came to: its exit status, and the messages framed in the
// output it wrote (every one of the log's where the status is 0).
struct RunResult {
    int status;
    long long frames;
    bool read_in_parts = false;  // the input's file was read in parts to its end
};

// Runs TALVERN with the command line and answers the messages framed and
// the exit status: 0 when done (also for -V, -H, --version and --help), 1 after
// a failed read or write, of which the first is named on `errors`.
// --version and --help answer on `answers`. Hints at the common mistakes go to `errors` (hints.h);
// `terminals` tells which streams are terminals. The conversion is
// run_conversion's on `processors` and `storage`. When `input_is_output`
// (standard output is the file that standard input still has bytes to read
// from) nothing is read or written and the status is 1. A log that changed
// while it was read (it shrank, or it was rewritten) keeps everything
// converted written, one line says so and the status is 1.
RunResult run_program(const CommandLine& line, const ConversionInput& input, const ConversionOutput& output,
                      const RunProcessors& processors, ConversionStorage& storage, LogWriter& errors,
                      LogWriter* answers, bool input_is_output, const Terminals& terminals);

}  // namespace talvern
