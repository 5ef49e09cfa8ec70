// The whole conversion: capture log in, tagged message file out.
#pragma once

#include "base/conversion_state.h"
#include "base/settings.h"
#include "io/log_reader.h"
#include "io/log_writer.h"

namespace talvern {

// Converts the whole log from `reader` into `writer` and flushes it. Stops
// early at the first failed write. Read and write failures are left in
// `reader.read_error` and `writer.write_error`. Answers the messages framed
// (the frames opened; all of them written where no write failed).
long long convert_log(const Settings& settings, LogReader& reader, LogWriter& writer);

// The same from a known state, for a log that continues one whose
// conversion left that state (see resume_point.h).
long long convert_log_from(const Settings& settings, const ConversionState& start, LogReader& reader, LogWriter& writer);

// The same without the flush at the end: the last bytes stay in the
// writer's buffer for the caller.
long long convert_lines(const Settings& settings, const ConversionState& start, LogReader& reader, LogWriter& writer);

}  // namespace talvern
