// talvern-batch's command line: the conversion's letters, read by the
// filter's own parser, its own long options, and the paths of the logs.
#pragma once

#include "export/mode_events.h"
#include "io/log_writer.h"
#include "run/options.h"

namespace talvern {

// What a run of talvern-batch does; each mode is one case of the switch in
// batch.cpp.
enum class BatchMode { convert, help, version, read };

struct BatchOptions {
    BatchMode mode = BatchMode::convert;
    ReadingMode reading = ReadingMode::check;  // the mode `read` reads in
    const char* output_dir = nullptr;  // --output-dir=DIR, or none
    bool update = false;               // --update: outputs newer than their logs are kept
    bool strict = false;               // --strict: a warning fails the log
    bool verbose = false;              // --verbose: a line for each log
    bool tagged = false;               // --tagged: a reading mode's inputs are tagged files
    // The conversion's letters (-W, -T, -F, -K, -D), as typed, in order:
    // given to the filter's parser for every log.
    char** letters = nullptr;
    int letter_count = 0;
    // The logs and folders, in order ("-": standard input).
    char** paths = nullptr;
    int path_count = 0;
    // A letter alone followed by a path, as in -T 題 (the value typed
    // apart): the index of the letter in `letters`, or -1.
    int value_apart = -1;
};

// Why a command line is refused: nothing is converted, status 2.
enum class UsageError {
    none,
    unknown_option,
    unknown_letter,
    needs_value,
    takes_no_value,
    no_path,
    two_modes,
    standard_input_twice,  // "-" a second time: standard input can be read once
};

struct UsageProblem {
    UsageError error = UsageError::none;
    const char* argument = nullptr;  // the argument at fault, as typed
};

// Reads the arguments into `options`; `letters` and `paths` are the
// caller's room for `line.count` pointers each. Answers the first problem,
// or none.
UsageProblem parse_batch_options(const CommandLine& line, BatchOptions& options, char** letters, char** paths);

// Writes the one line of a usage error (without the program's name in
// front), naming the fix.
void write_usage_problem(LogWriter& writer, const UsageProblem& problem);

// Writes what --help answers, and the --version line.
void write_batch_help(LogWriter& writer, TextForm form);
extern const char kBatchVersion[];

}  // namespace talvern
