// Eight bytes tested at once in a 64-bit word.
#pragma once

#include <cstdint>

namespace talvern {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kByteHighBits = 0x8080808080808080u;

// The high bit of each byte of `w` below `limit` (at most 0x80), none on a
// byte at or past 0x80; exact up to the first such byte (a borrow may mark
// a byte after it).
constexpr std::uint64_t bytes_below(std::uint64_t w, std::uint8_t limit) {
    return (w - limit * kByteOnes) & ~w & kByteHighBits;
}

// The high bit of each byte of `w` equal to `byte`, exact as bytes_below.
constexpr std::uint64_t bytes_equal(std::uint64_t w, std::uint8_t byte) { return bytes_below(w ^ (byte * kByteOnes), 1); }

// Whether every byte of `w` is at or past 0x80.
constexpr bool all_bytes_high(std::uint64_t w) { return (w & kByteHighBits) == kByteHighBits; }

}  // namespace talvern
