// The command line: what shapes the output, and -V / -H.
#pragma once

#include "base/settings.h"

namespace talvern {

enum class OptionsOutcome { convert, show_version, show_usage, show_help };

// Reads the arguments after the program's name into `settings`. Stops at
// the first -V, -H, --version or --help and answers which; otherwise
// answers convert.
OptionsOutcome parse_options(Settings& settings, int count, const char* const* arguments);

// The lines that -V and -H write to standard error; --help writes the
// usage line and then kOptionsHelp.
extern const char kVersionBanner[];
extern const char kUsageLine[];
extern const char kOptionsHelp[];

}  // namespace talvern
