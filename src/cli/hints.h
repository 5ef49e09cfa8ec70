// Hints at the common mistakes: one line each on standard error, beginning
// "TALVERN: ", each at most once a run, after what the program read anyway.
// They change no byte of the output and no exit status.
#pragma once

#include "cli/first_block.h"
#include "cli/options.h"
#include "io/log_writer.h"

namespace talvern {

// Which standard streams the run found to be terminals.
struct Terminals {
    bool input = false;
    bool output = false;
};

// Writes a hint for each kind of finding on the command line, and for each
// standard stream that is a terminal. Japanese words go out in the
// character set the option texts came in.
void write_command_line_hints(LogWriter& errors, const CommandLine& line, const OptionFindings& findings,
                              const Terminals& terminals);

// Writes the hint for what the input's first block shows, if anything.
void write_input_hint(LogWriter& errors, InputSign sign);

}  // namespace talvern
