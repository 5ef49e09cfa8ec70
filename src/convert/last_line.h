// The input's last line: written once, and always ended by a line end.
#pragma once

#include "base/line.h"
#include "io/log_writer.h"

namespace talvern {

// Writes the last line of the input as a copied line: as it is when a line
// feed ended it; otherwise with its trailing blanks (0x20) cut and a line
// end added, or not at all when only blanks were left.
void write_last_line(const Line& line, LogWriter& writer);

}  // namespace talvern
