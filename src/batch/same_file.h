// Standard output that is one of the run's inputs: found by the files'
// identity before anything is read, as `--mbox LOG 1<> LOG` or
// `talvern-batch LOG - < OTHER >> LOG` would write over a log or grow it.
#pragma once

#include "batch/options.h"
#include "batch/report.h"

namespace talvern {

// The reading modes (standard output always written): answers whether
// `out_fd` is a regular file that one of the inputs `options.paths` give
// is (in folders too; "-": the file `in_fd` reads); then the one line
// about it is said.
bool output_is_a_path(const BatchOptions& options, int in_fd, int out_fd, Reporter& reporter);

// The conversion: standard output is written where "-" is among the paths;
// answers whether it then is one of the logs the paths give (a walk that
// only looks, before any log is read), and says so.
bool output_is_a_log(const BatchOptions& options, int in_fd, int out_fd, Reporter& reporter);

}  // namespace talvern
