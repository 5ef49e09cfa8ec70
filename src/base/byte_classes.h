// What a byte of the capture log is: ASCII digits and letters only, and the
// first byte of a two-byte Shift-JIS character.
#pragma once

#include <cstdint>

namespace talvern {

// A digit is 0x30-0x39 and a letter 0x41-0x5A or 0x61-0x7A; no byte of
// 0x80 or above is either. -1 (no byte) is neither.
inline bool is_digit(int byte) { return byte >= 0x30 && byte <= 0x39; }
inline bool is_letter(int byte) { return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A); }

// Answers whether a byte opens a two-byte Shift-JIS character.
// 0x80-0x9F and 0xE0-0xFF are the one range 0xA0-0xDF once bit 5 is flipped.
inline bool is_lead_byte(std::uint8_t byte) { return static_cast<std::uint8_t>((byte ^ 0x20) - 0xA0) < 0x40; }

}  // namespace talvern
