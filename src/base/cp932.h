// Code page 932 (Shift-JIS as Windows has it) to Unicode and back, from the
// one table of both directions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cp932_table.h"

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
inline Cp932Character read_cp932(const std::uint8_t* p, std::size_t n);

// Answers the Shift-JIS form of a character (one byte below 0x100, else
// lead byte and trail byte), or -1 when it has none.
int shift_jis_form(unsigned code_point);

// Puts the UTF-8 form of a code point (below 0x110000) at `o`, which has
// room for four bytes; answers the bytes put.
inline std::size_t put_utf8(std::uint32_t cp, std::uint8_t* o);

// The table's index of a two-byte code, or kCp932CodeCount where the lead
// byte is none or the trail byte outside the trail ranges (40-7E, 80-FC).
inline std::size_t cp932_index(std::uint8_t lead, std::uint8_t trail) {
    std::size_t row;
    if (lead >= 0x81 && lead <= 0x9F) {
        row = lead - 0x81u;
    } else if (lead >= 0xE0 && lead <= 0xFC) {
        row = lead - 0xE0u + 31;
    } else {
        return kCp932CodeCount;
    }
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return kCp932CodeCount;
    return 128 + row * kCp932TrailCount + (trail < 0x7F ? trail - 0x40u : trail - 0x41u);
}

inline bool is_cp932_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

inline Cp932Character read_cp932(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t b = p[0];
    if (b < 0x80) return Cp932Character{b, 1, 1, false};
    std::uint32_t entry;
    unsigned bytes;
    if (!is_cp932_lead(b)) {
        entry = kCp932Codes[b - 0x80];
        bytes = 1;
    } else if (n < 2) {
        return Cp932Character{kReplacementCharacter, 1, 1, true};
    } else {
        const std::size_t index = cp932_index(b, p[1]);
        entry = index < kCp932CodeCount ? kCp932Codes[index] : 0;
        // An ASCII trail byte of no character is read again on its own.
        bytes = (entry & kCp932Read) || p[1] >= 0x80 ? 2 : 1;
    }
    if (!(entry & kCp932Read)) return Cp932Character{kReplacementCharacter, bytes, 1, true};
    return Cp932Character{entry & 0xFFFF, bytes, entry & kCp932Wide ? 2u : 1u, false};
}

inline std::size_t put_utf8(std::uint32_t cp, std::uint8_t* o) {
    if (cp < 0x80) {
        o[0] = static_cast<std::uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<std::uint8_t>(0xC0 | cp >> 6);
        o[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<std::uint8_t>(0xE0 | cp >> 12);
        o[1] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
        o[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<std::uint8_t>(0xF0 | cp >> 18);
    o[1] = static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3F));
    o[2] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
    o[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace talvern
