// The command line: what shapes the output, and -V / -H.
#pragma once

#include "base/settings.h"

namespace talvern {

enum class OptionsOutcome { convert, show_version, show_usage };

// Reads the arguments after the program's name into `settings`. Stops at
// the first -V or -H and answers which; otherwise answers convert.
OptionsOutcome parse_options(Settings& settings, int count, const char* const* arguments);

// The lines that -V and -H write to standard error.
extern const char kVersionBanner[];
extern const char kUsageLine[];

}  // namespace talvern
