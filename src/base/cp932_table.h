// Code page 932 both ways: every code, the character it reads as, and
// whether it is the code written for that character. Generated: see
// cp932_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// The codes in order: the one-byte codes 0x80 to 0xFF (index = byte -
// 0x80), then the two-byte codes, lead bytes 0x81-0x9F and 0xE0-0xFC by
// trail bytes 0x40-0x7E and 0x80-0xFC (188 a lead byte). ASCII is its own.
inline constexpr std::size_t kCp932TrailCount = 188;
inline constexpr std::size_t kCp932CodeCount = 128 + 60 * kCp932TrailCount;

// An entry: the code point in bits 0-15 (the BMP holds them all), and
inline constexpr std::uint32_t kCp932Written = 1u << 16;  // the code written for that character
inline constexpr std::uint32_t kCp932Read = 1u << 17;     // the code reads as that character
inline constexpr std::uint32_t kCp932Wide = 1u << 18;     // the character takes two columns
// An entry of 0 is a code of no character either way.
extern const std::uint32_t kCp932Codes[kCp932CodeCount];

// The marks written in their JIS reading (never read back so): the code
// point in the high 16 bits, the code in the low 16.
inline constexpr std::size_t kCp932ReadingCount = 8;
extern const std::uint32_t kCp932Readings[kCp932ReadingCount];

}  // namespace talvern
