// The scalar build of the scan: one byte and one line at a time, as the
// rule reads. It is the reference that every other build is tested against.
#include <cstring>

#include "base/whole_line.h"
#include "scan/plain_scan_builds.h"

namespace talvern {

std::size_t find_line_break_scalar(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == kLineFeed || p[i] == kCarriageReturn || p[i] == kCtrlZ) return i;
    }
    return n;
}

PlainStop measure_plain_lines_scalar(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    std::size_t line = 0;  // start of the line being looked at
    for (;;) {
        const std::uint8_t* text = p + line;
        const std::size_t available = n - line;
        const std::size_t lf = whole_line_feed(text, find_line_break_scalar(text, available), available);
        if (lf == kNoLineFeed) return PlainStop{line, kNoLine};
        // The opening's second byte of an empty line is the next line's
        // first; one not here yet is left to the line path.
        if (available == 1) return PlainStop{line, kNoLine};
        if (may_be_special(starts, text[0], text[1])) return PlainStop{line, line + lf};
        line += lf + 1;
        if (!ends_in_cr_lf(text, lf)) return PlainStop{line, kNoLine};  // its CR is the caller's to add
    }
}

PlainStop copy_plain_lines_scalar(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    const PlainStop stop = measure_plain_lines_scalar(p, n, starts);
    std::memcpy(out, p, stop.plain);
    return stop;
}

}  // namespace talvern
