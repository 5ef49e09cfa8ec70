// Code page 932 (Shift-JIS as Windows has it) to Unicode and back, from the
// one table of both directions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// One character read from Shift-JIS: its code point, the bytes it took (1 or
// 2), the columns it takes in a terminal (wide and full-width characters
// two, all others one) and whether it is U+FFFD for bytes of no character.
struct Cp932Character {
    std::uint32_t code_point;
    unsigned bytes;
    unsigned columns;
    bool replaced;
};

// Reads the character at the start of the `n` bytes at `p` (n >= 1), with
// the errors as the WHATWG Encoding Standard's Shift_JIS decoder has them:
// a byte that begins no character, or a lead byte whose trail is missing or
// makes no character, gives one U+FFFD; a trail byte below 0x80 that makes
// no character is left to be read again on its own.
Cp932Character read_cp932(const std::uint8_t* p, std::size_t n);

// Answers the Shift-JIS form of a character (one byte below 0x100, else
// lead byte and trail byte), or -1 when it has none.
int shift_jis_form(unsigned code_point);

// Puts the UTF-8 form of a code point (below 0x110000) at `out`, which has
// room for four bytes; answers the bytes put.
std::size_t put_utf8(std::uint32_t code_point, std::uint8_t* out);

}  // namespace talvern
