// The command line: what shapes the output, and -V / -H.
#pragma once

#include "base/settings.h"
#include "cli/option_text.h"

namespace talvern {

enum class OptionsOutcome { convert, show_version, show_usage, show_help, bad_text };

// The arguments after the program's name, and the form their texts come in.
struct CommandLine {
    int count;
    char* const* arguments;
    TextForm form;
};

// Reads the arguments into `settings`, left to right, turning each -T, -F,
// -K and -D text that is read into Shift-JIS in place (to_shift_jis). Stops
// at the first -V, -H, --version or --help and answers which, or at the
// first text with a character that has no Shift-JIS form: answers bad_text
// with the option's letter as typed in `bad_letter`. Otherwise answers
// convert.
OptionsOutcome parse_options(Settings& settings, const CommandLine& line, char& bad_letter);

// The lines that -V and -H write to standard error; --help writes the
// usage line and then kOptionsHelp.
extern const char kVersionBanner[];
extern const char kUsageLine[];
extern const char kOptionsHelp[];

}  // namespace talvern
