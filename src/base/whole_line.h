// When a line of the capture log is read whole: as one line, its bytes as
// they stand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/limits.h"

namespace talvern {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kCtrlZ = 0x1A;

// A line of the log is read whole when the only CR in it stands just
// before its LF (a CR is dropped wherever it stands, so any other one
// changes the text), no Ctrl-Z stands in it (that ends the input), and its
// text, that CR not counted, fits in kMaxLineBytes with the LF (a longer
// line arrives in pieces). The scan checks the first two for 64 bytes at a
// time; everything else asks the functions below.
//
// (Internal linkage: each instruction set's build of the scan compiles its
// own, and none stands in for another's.)

// Answers whether the LF at line[lf] has a CR just before it.
static inline bool ends_in_cr_lf(const std::uint8_t* line, std::size_t lf) {
    return lf > 0 && line[lf - 1] == kCarriageReturn;
}

// Answers the length of the text of the line ended by the LF at line[lf].
static inline std::size_t text_length(const std::uint8_t* line, std::size_t lf) {
    return ends_in_cr_lf(line, lf) ? lf - 1 : lf;
}

// Answers whether a text of this length arrives with its LF.
static inline bool fits_whole(std::size_t text_length) { return text_length < kMaxLineBytes; }

// kNoLineFeed: the line at hand is not read whole.
constexpr std::size_t kNoLineFeed = ~std::size_t{0};

// Answers the offset of the LF of the line at `line` when it is read whole,
// or kNoLineFeed; `first_break` is the offset of its first LF, CR or
// Ctrl-Z (or where the look for one ended), and `available` bytes exist.
static inline std::size_t whole_line_feed(const std::uint8_t* line, std::size_t first_break, std::size_t available) {
    if (first_break >= available || !fits_whole(first_break)) return kNoLineFeed;
    if (line[first_break] == kLineFeed) return first_break;
    const std::size_t lf = first_break + 1;
    return line[first_break] == kCarriageReturn && lf < available && line[lf] == kLineFeed ? lf : kNoLineFeed;
}

}  // namespace talvern
