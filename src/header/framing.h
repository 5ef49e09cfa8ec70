// Message frames: "#S", the tag lines and both header lines of a message.
#pragma once

#include "driver/conversion_state.h"
#include "driver/line.h"
#include "driver/log_reader.h"
#include "driver/log_writer.h"
#include "driver/options.h"

namespace talvern {

// When the current line is a message header, closes the open message and,
// unless the header shows a deletion notice, opens the new message: writes
// its frame, reads and writes the second header line, and answers true
// (consumed). Any other line is left to the caller: answers false.
bool frame_message(LineBuffer& current, LineBuffer& second_header_line, const Settings& settings,
                   ConversionState& state, LogReader& reader, LogWriter& writer);

}  // namespace talvern
