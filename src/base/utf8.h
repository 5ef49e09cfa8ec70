// UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// What the bytes at the start of a text hold: one well-formed character of
// `length` bytes (1 for ASCII) and its code point; no well-formed
// character (length 0); or the well-formed start of one that the end of the
// bytes cuts off (length 0, `cut_off`).
struct Utf8Character {
    unsigned length;
    unsigned code_point;
    bool cut_off;
};

// Answers the character at the start of the `n` bytes at `p` (n >= 1).
Utf8Character utf8_character(const std::uint8_t* p, std::size_t n);

}  // namespace talvern
