// Which first two bytes may make a line special: a table that the rules
// fill and hand to the scan, so that the scan knows no rule itself.
#pragma once

#include <cstdint>

namespace talvern {

// The openings as groups of first bytes, each with the second bytes that
// complete it. A line whose first two bytes complete no group is plain.
struct LineStarts {
    std::uint8_t first[256];   // the group bit of each first byte, 0: none
    std::uint8_t second[256];  // the group bits that each second byte completes
    int groups;                // group bits given out
};

// Adds the openings of a first byte in [first_low, first_high] followed by
// a second byte in [second_low, second_high]. First bytes without a group
// get a new one; those with a group widen it (which only lets more lines
// take the line-by-line path, never fewer). With all eight bits given out,
// the last group takes every further opening.
void add_line_start(LineStarts& starts, std::uint8_t first_low, std::uint8_t first_high, std::uint8_t second_low,
                    std::uint8_t second_high);

// Answers whether a line opening with these two bytes may be special.
// (Internal linkage: each instruction set's build of the scan compiles its
// own, and none stands in for another's.)
static inline bool may_be_special(const LineStarts& starts, std::uint8_t first, std::uint8_t second) {
    return (starts.first[first] & starts.second[second]) != 0;
}

}  // namespace talvern
