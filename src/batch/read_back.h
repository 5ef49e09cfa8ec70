// talvern-batch's reading modes: --check, --list, --json and --mbox over
// tagged files and logs, to standard output.
#pragma once

#include "base/settings.h"
#include "batch/batch.h"
#include "batch/options.h"
#include "batch/report.h"

namespace talvern {

// Reads every PATH of `options` in its reading mode, logs converted by
// `settings`, and answers the exit status:
// 0, or 1 when an input could not be read, a frame is broken or the
// output could not be written.
int read_back(const BatchOptions& options, const Settings& settings, const BatchStreams& streams, Reporter& reporter);

}  // namespace talvern
