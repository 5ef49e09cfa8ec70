// The run wired to its streams: which path the conversion takes (in parts
// or as a stream, with the writer thread or without), the same-file guard,
// where the input's offset is left, and the thread the run goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/program.h"
#include "io/file_source.h"
#include "io/input_change.h"
#include "io/log_writer.h"
#include "run/conversion_call.h"
#include "run/hints.h"
#include "run/options.h"

namespace talvern {

// What the standard streams are, as the caller found them.
struct RunStreams {
    ByteSource in;                  // the input, read through
    const FileSource* file;         // the input as a file read at any offset, or null
    void (*leave_at_end)(void* in_context);  // after the file was read in parts: its offset to its end
    ByteSink out;
    bool out_costs_copying;         // a file, a pipe or a socket (not a terminal or a device)
    bool out_is_the_input;          // the same file as the input's
    ByteSink err;
    int processors;                 // how many the process may use
    std::size_t part_bytes;         // the size of a part (kPartBytes; tests choose smaller)
    Terminals terminals;            // which of the streams are terminals
    // Only the processors that other programs leave free now are used.
    bool share_processors = false;
    // What became of the input while it was read (a file that shrank or
    // was rewritten); none for a source that cannot tell.
    InputCheck input_check = {};
    // Standard output as a person reads it, for --version and --help (null:
    // through `out`); `err` is written as a person reads it too.
    ByteSink out_for_person{};
};

// Every buffer of a run and its stream records: the conversion's storage
// and the program's own, none of it on a stack.
struct RunStorage : ConversionStorage {
    std::uint8_t* error_block;
    std::size_t error_bytes;
    std::uint8_t* stack;  // for the run where no thread can start
    std::size_t stack_bytes;
    LogWriter* errors;
    // For the answer of --version and --help, with RunStreams::out_for_person.
    std::uint8_t* answer_block = nullptr;
    std::size_t answer_bytes = 0;
    LogWriter* answers = nullptr;
};

// Runs TALVERN with `line` on `streams` and answers what it came to (see
// run_program). The run goes on a thread of its own (or on `stack` where
// none can start), so that it does not depend on the process's stack
// limit; where neither is possible it says so and answers the status 1,
// having read nothing.
RunResult run_on_streams(const CommandLine& line, const RunStreams& streams, RunStorage& storage);

}  // namespace talvern
