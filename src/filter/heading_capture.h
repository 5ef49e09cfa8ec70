// Room and forum headings, and the current forum and room names they give.
#pragma once

#include <cstdint>

#include "base/conversion_state.h"
#include "base/line.h"
#include "scan/line_starts.h"

namespace talvern {

// Answers whether the line is a room heading: it opens with "－会議室".
bool is_room_heading(const Line& line);

// A forum heading opens with these bytes, "- ", at the line's start.
constexpr std::uint8_t kForumHeadingOpening[2] = {'-', ' '};

// Answers whether the line is a forum heading
// ("- FORUM  MES(xx):room text dd/xxxxx -").
bool is_forum_heading(const Line& line);

// Takes the names out of a heading: a room heading replaces `room_name`
// with what follows its first pair of blanks, up to "  発言数" or the
// line's end (a heading without such a pair changes nothing); a forum
// heading replaces both names. Any other line changes nothing.
void capture_heading(const Line& line, ConversionState& state);

// Adds the first two bytes that may open a heading.
void add_heading_starts(LineStarts& starts);

}  // namespace talvern
