// Whole runs of ordinary text lines, copied without the line-by-line path.
#pragma once

#include <cstddef>

#include "driver/log_reader.h"
#include "driver/log_writer.h"

namespace talvern {

// Copies the complete lines at the reader's position that the conversion
// would write out unchanged — lines ended by LF or CR LF, of at most 1023
// bytes, holding no other CR and no Ctrl-Z, that cannot open a message
// header, a service line or a "#" line — and moves the reader behind them.
// When the line behind them is whole and only its first bytes make it
// special, reads it into `next` as read_log_line would and answers true;
// otherwise answers false and leaves the next line to read_log_line.
bool copy_plain_lines(LogReader& reader, LogWriter& writer, LineBuffer& next);

// The builds of the scan: the best this processor runs (the default), and
// each on its own, for comparing them.
enum class PlainScan { best, portable, sse2, avx2 };

// Makes copy_plain_lines use that build; answers false, changing nothing,
// when this processor or platform has no such build.
bool use_plain_scan(PlainScan scan);

}  // namespace talvern
