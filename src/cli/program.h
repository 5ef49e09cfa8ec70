// The program as a whole, over any byte streams: options, -V / -H, the
// conversion and its diagnostics.
#pragma once

#include "run/hints.h"
#include "run/options.h"
#include "convert/parallel_conversion.h"
#include "io/input_change.h"
#include "io/log_reader.h"
#include "io/log_writer.h"

namespace talvern {

// What a run came to: its exit status, and the messages framed in the
// output it wrote (every one of the log's where the status is 0).
struct RunResult {
    int status;
    long long frames;
};

// Runs TALVERN with the command line and answers the messages framed and
// the exit status: 0 when done (also for -V, -H, --version and --help), 1 after
// a failed read or write, of which the first is named on `errors`.
// --version and --help answer on `output`. Hints at the common mistakes go
// to `errors` (hints.h); `terminals` tells which streams are terminals.
// With `parts` the log is read from its file in parts by several threads
// instead of through `input`. When `input_is_output` (standard output is
// the file that standard input still has bytes to read from) nothing is
// read or written and the status is 1. `input_check` tells, once the input
// ended, whether the log changed while it was read (it shrank, or it was
// rewritten): then everything converted stays written, one line says so
// and the status is 1. `answers`, when given, takes the answer of
// --version and --help in place of `output`: standard output as a person
// reads it (sys/console.h), where `output` takes the tagged file's bytes as
// they are. Without `command_line_hints` the hints at the command line and
// the terminals are left to the caller.
RunResult run_program(const CommandLine& line, LogReader& input, LogWriter& output, LogWriter& errors,
                      const InParts* parts = nullptr, bool input_is_output = false, const Terminals& terminals = {},
                      InputCheck input_check = {}, LogWriter* answers = nullptr, bool command_line_hints = true);

}  // namespace talvern
