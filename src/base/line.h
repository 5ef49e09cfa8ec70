// A line of the capture log as the conversion sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/limits.h"

namespace talvern {

// The text of a line without its line feed, and whether one ended it.
// Every byte is kept, NUL included; carriage returns never reach a line.
// The text may point into the reader's block or into a LineBuffer.
struct Line {
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
    bool has_line_feed = false;
};

// Storage for one line that must outlive the next read.
struct LineBuffer {
    std::uint8_t bytes[kMaxLineBytes + 1];
    Line line;
};

// Answers the byte at `pos`, or -1 when the line's text ends before it.
inline int byte_at(const Line& line, std::size_t pos) {
    return pos < line.length ? line.text[pos] : -1;
}

// Answers whether `n` bytes at `pos` equal `literal`, all within the text.
// (Literals are at least two bytes long; the first two are tried before
// the call.)
inline bool has_bytes_at(const Line& line, std::size_t pos, const std::uint8_t* literal, std::size_t n) {
    return pos <= line.length && line.length - pos >= n && line.text[pos] == literal[0] &&
           line.text[pos + 1] == literal[1] && std::memcmp(line.text + pos + 2, literal + 2, n - 2) == 0;
}

}  // namespace talvern
