// The input's last line when it has no line feed.
#pragma once

#include "driver/line.h"
#include "driver/log_writer.h"

namespace talvern {

// Writes the line with its trailing blanks (0x20) cut, then a line end;
// nothing when only blanks were left.
void write_final_line(const Line& line, LogWriter& writer);

}  // namespace talvern
