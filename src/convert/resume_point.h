// Where a conversion may resume from a state known without the lines before.
//
// Behind a forum heading the conversion's state follows from that line
// alone: no message is open, and the forum and room names are the
// heading's. A log can be cut there and converted on from that state
// (convert_log_from), exactly as the whole log would be.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/conversion_state.h"
#include "base/limits.h"

namespace talvern {

// A resume point needs the heading and the line before it each read whole,
// so at most this many bytes before its LF.
constexpr std::size_t kLongestResumeLine = kMaxLineBytes - 1;

// Answers whether the conversion, having read the line at [heading,
// line_feed) and the one before it, from `before`, is in a known state
// behind the LF: the line is a forum heading that the conversion reads whole
// (base/whole_line.h) as a body line, because the line before, also read
// whole, cannot be a message header, whose second line it would be. The
// state there goes into `state`.
bool is_resume_point(const std::uint8_t* before, const std::uint8_t* heading, const std::uint8_t* line_feed,
                     ConversionState& state);

}  // namespace talvern
