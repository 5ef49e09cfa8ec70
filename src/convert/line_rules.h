// Which lines the line loop must look at: the loop's own rule for "#"
// lines, and the first bytes of every rule, as the scan is given them.
#pragma once

#include "base/line.h"
#include "io/log_writer.h"
#include "scan/line_starts.h"

namespace talvern {

// A copied line that begins with "#" gets a blank in front, so that no
// text can pass for a tag line.
constexpr std::uint8_t kTagMark = '#';
inline bool needs_blank(const Line& line) { return line.length && line.text[0] == kTagMark; }

// Writes a line copied from the log: a body line, a second header line or
// the last line, with the blank in front where it needs one.
inline void write_copied_line(LogWriter& writer, const Line& line) {
    if (needs_blank(line)) write_raw(writer, " ", 1);
    write_line(writer, line);
}

// Answers the openings that may make a line special: message headers,
// service lines and headings, and "#" lines.
const LineStarts& line_starts();

}  // namespace talvern
