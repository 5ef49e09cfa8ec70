// The test for a place where a conversion may resume.
#include "convert/resume_point.h"

#include <cstring>
#include <initializer_list>

#include "base/line.h"
#include "base/whole_line.h"
#include "filter/heading_capture.h"
#include "header/message_header.h"

namespace talvern {

namespace {

// The line of the file whose LF, its first, is at p[n] as the conversion
// reads it, when it reads it whole.
bool as_whole_line(const std::uint8_t* p, std::size_t n, Line& line) {
    std::size_t first_break = n;
    for (const std::uint8_t byte : {kCarriageReturn, kCtrlZ}) {
        if (const void* at = std::memchr(p, byte, first_break))
            first_break = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - p);
    }
    if (whole_line_feed(p, first_break, n + 1) != n) return false;
    line = Line{p, first_break, true};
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
