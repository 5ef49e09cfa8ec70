// Quoted-printable (RFC 2045) of a mail's body, written as it comes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/log_writer.h"

namespace talvern {

struct QuotedPrintable {
    LogWriter* out;
    std::size_t column;
    std::uint8_t blank;  // a blank that ended a piece, or 0
};

void start_quoted_printable(QuotedPrintable& qp, LogWriter& out);

// Body bytes, given in pieces; a LF ends a line. A line-initial "F" (or
// ".") is encoded too, so no line can read as a "From " line. A blank that
// ends a piece waits for the next byte: the same text gives the same bytes
// however it is cut.
void write_quoted_printable(QuotedPrintable& qp, const std::uint8_t* t, std::size_t n);

// The text's end: a blank held is at its end, and its last line ends.
void end_quoted_printable(QuotedPrintable& qp);

}  // namespace talvern
