// Whole runs of ordinary text lines, copied without the line-by-line path.
#pragma once

#include "base/line.h"
#include "io/log_reader.h"
#include "io/log_writer.h"

namespace talvern {

// Copies the complete lines at the reader's position that the conversion
// would write out unchanged — lines read whole (base/whole_line.h) whose
// first bytes open no rule (line_rules.h) — and moves the reader behind
// them.
// When the line behind them is whole and only its first bytes make it
// special, reads it into `next` as read_log_line would and answers true;
// otherwise answers false and leaves the next line to read_log_line.
bool copy_plain_lines(LogReader& reader, LogWriter& writer, LineBuffer& next);

}  // namespace talvern
