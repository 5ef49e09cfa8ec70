// Service lines: the prompts, commands, notices and headings that end the
// text of the open message.
#pragma once

#include "driver/conversion_state.h"
#include "driver/line.h"
#include "driver/log_writer.h"

namespace talvern {

// Closes the open message with "#E" when the body line is a service line;
// room and forum headings also replace the current names.
void filter_body_line(const Line& line, ConversionState& state, LogWriter& writer);

// Closes the open message, if any: "#E" on a line of its own.
void close_message(ConversionState& state, LogWriter& writer);

}  // namespace talvern
