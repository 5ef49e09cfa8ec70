// Hints at the common mistakes: one line each on standard error, beginning
// "TALVERN: ", each at most once a run, after what the program read anyway.
// They change no byte of the output and no exit status.
#pragma once

#include <atomic>

#include "cli/first_block.h"
#include "cli/options.h"
#include "io/file_source.h"
#include "io/log_reader.h"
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

// The input as the conversion reads it, through a stream or in parts from
// its file, with a look at its first block on the way: the block read from
// the input's start, whichever thread reads it, once.
struct FirstBlockWatch {
    ByteSource source;
    FileSource file;
    LogWriter* errors;
    std::atomic<bool> seen{false};
};

// Answers a source that reads `watch.source` and writes the input hint of
// the first block it reads.
ByteSource watched_source(FirstBlockWatch& watch);

// Answers the same over `watch.file`, for the read at the file's start.
FileSource watched_file(FirstBlockWatch& watch);

}  // namespace talvern
