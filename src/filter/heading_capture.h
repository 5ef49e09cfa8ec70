// The current forum and room names, taken from the service's headings.
#pragma once

#include "driver/conversion_state.h"
#include "driver/line.h"

namespace talvern {

// Replaces `room_name` with what follows the line's first pair of blanks, up
// to "  発言数" or the line's end; a line without such a pair changes nothing.
void capture_room_heading(const Line& line, ConversionState& state);

// Answers whether the line is a forum heading
// ("- FORUM  MES(xx):room text dd/xxxxx -"); on yes both names are replaced.
bool capture_forum_heading(const Line& line, ConversionState& state);

}  // namespace talvern
