// The test for a place where a conversion may resume.
#include "convert/resume_point.h"

#include <cstring>

#include "base/line.h"
#include "filter/heading_capture.h"
#include "header/message_header.h"

namespace talvern {

namespace {

// A line of the file as the conversion reads it, when it reads it whole
// and as it stands: no CR but one just before the LF. (Lines of at most
// kLongestResumeLine bytes only; a Ctrl-Z in one ends the input before the
// resume point, which then is never reached.)
bool as_whole_line(const std::uint8_t* p, std::size_t n, Line& line) {
    if (n > 0 && p[n - 1] == 0x0D) --n;
    if (std::memchr(p, 0x0D, n)) return false;
    line = Line{p, n, true};
    return true;
}

}  // namespace

bool is_resume_point(const std::uint8_t* before, const std::uint8_t* heading, const std::uint8_t* line_feed,
                     ConversionState& state) {
    Line line, previous;
    if (!as_whole_line(heading, static_cast<std::size_t>(line_feed - heading), line)) return false;
    if (!as_whole_line(before, static_cast<std::size_t>(heading - 1 - before), previous)) return false;
    if (is_message_header(previous) || !is_forum_heading(line)) return false;
    ConversionState known;
    capture_heading(line, known);
    state = known;
    return true;
}

}  // namespace talvern
