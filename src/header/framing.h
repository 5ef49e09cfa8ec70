// Message frames: the tag lines that open a message ("#S" and what follows
// it) and the "#E" that closes it, each on a line of its own.
#pragma once

#include "base/conversion_state.h"
#include "base/line.h"
#include "base/settings.h"
#include "io/log_writer.h"

namespace talvern {

// When the line is a message header, closes the open message and, unless
// the header shows a deletion notice, opens the new message's frame: "#S",
// "#W", the title and "#F" lines and the header's keyword lines. Answers
// the layout of the header whose frame it opened, 3 or 4, or 0 when it
// opened none; the header line itself is not written.
int open_frame(const Line& header, const Settings& settings, ConversionState& state, LogWriter& writer);

// Writes what the second header line adds to the frame just opened for a
// header of that layout: its date, time and comment keyword lines when it
// is dated, then the -K lines.
void write_second_line_tags(const Line& second, int header_layout, const Settings& settings, LogWriter& writer);

// Closes the open message, if any: "#E" on a line of its own.
void close_message(ConversionState& state, LogWriter& writer);

}  // namespace talvern
