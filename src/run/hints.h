// Hints at the common mistakes: one line each on standard error, beginning
// "TALVERN: ", each at most once a run, after what the program read anyway.
// They change no byte of the output and no exit status.
#pragma once

#include "run/first_block.h"
#include "run/options.h"
#include "io/input_change.h"
#include "io/log_writer.h"
#include "sys/console.h"

namespace talvern {

// Which standard streams the run found to be terminals.
struct Terminals {
    bool input = false;
    bool output = false;
};

// What the filter's hints and diagnostics begin with.
extern const char kFilterOpening[];

// Writes a hint for each kind of finding on the command line, and for
// standard input being a terminal, each line beginning with `opening`.
// Japanese words go out in the character set the option texts came in.
void write_command_line_hints(LogWriter& errors, const CommandLine& line, const OptionFindings& findings,
                              const Terminals& terminals, const char* opening = kFilterOpening);

// Writes the hint for standard output being a terminal: after the output,
// where the screen still shows it.
void write_output_terminal_hint(LogWriter& errors, const Terminals& terminals);

// A hint on the input in two parts, as "TALVERN: <what>: <fix>" joins them:
// what the log is, and the command (or the steps) that make it a log the
// program reads. Both null for none.
struct InputHintText {
    const char* what = nullptr;
    const char* fix = nullptr;
};

// Answers the hint for what the first block shows (sign_of_first_block),
// with the fix in the commands of `commands`.
InputHintText input_hint_text(InputSign sign, SysCommands commands);

// Answers the words for a tagged file re-encoded to UTF-8: what it is and
// the fix.
const char* tagged_utf8_hint(SysCommands commands);

// Writes the hint for what the input's first block shows, with the fix for
// the system the program runs on: `opening`, "<what>: <fix>", no line end;
// answers whether there is one (nothing is written for none).
bool write_input_hint_text(LogWriter& errors, InputSign sign, const char* opening);

// Writes it as the filter's line: "TALVERN: <what>: <fix>".
void write_input_hint(LogWriter& errors, InputSign sign);

// Writes what became of a log while it was read, in the words every
// program says it in: "changed while it was read: rewritten", or "... cut
// to N bytes"; no line end. Nothing for a log that stayed itself.
void write_change_words(LogWriter& errors, const InputVerdict& verdict);

}  // namespace talvern
