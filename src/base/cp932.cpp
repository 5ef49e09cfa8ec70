// Shift-JIS read into Unicode and Unicode written as Shift-JIS.
#include "base/cp932.h"

#include "base/cp932_table.h"

namespace talvern {

namespace {

constexpr std::uint16_t kNoIndex = 0xFFFF;

// The table's index of a two-byte code, or kNoIndex when the lead byte is
// none or the trail byte out of the trail ranges.
std::size_t two_byte_index(std::uint8_t lead, std::uint8_t trail) {
    std::size_t row;
    if (lead >= 0x81 && lead <= 0x9F) {
        row = lead - 0x81u;
    } else if (lead >= 0xE0 && lead <= 0xFC) {
        row = lead - 0xE0u + 31;
    } else {
        return kNoIndex;
    }
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return kNoIndex;
    const std::size_t column = trail < 0x7F ? trail - 0x40u : trail - 0x41u;
    return 128 + row * kCp932TrailCount + column;
}

// The two-byte code of a table index at or past 128.
unsigned code_of_index(std::size_t index) {
    const std::size_t row = (index - 128) / kCp932TrailCount;
    const std::size_t column = (index - 128) % kCp932TrailCount;
    const unsigned lead = row < 31 ? 0x81u + static_cast<unsigned>(row) : 0xE0u + static_cast<unsigned>(row - 31);
    const unsigned trail = column < 0x3F ? 0x40u + static_cast<unsigned>(column) : 0x41u + static_cast<unsigned>(column);
    return lead << 8 | trail;
}

bool is_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

Cp932Character of_entry(std::uint32_t entry, unsigned bytes) {
    return Cp932Character{entry & 0xFFFF, bytes, entry & kCp932Wide ? 2u : 1u, false};
}

constexpr Cp932Character replaced(unsigned bytes) { return Cp932Character{kReplacementCharacter, bytes, 1, true}; }

}  // namespace

Cp932Character read_cp932(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t b = p[0];
    if (b < 0x80) return Cp932Character{b, 1, 1, false};
    if (!is_lead(b)) {
        const std::uint32_t entry = kCp932Codes[b - 0x80];
        return entry & kCp932Read ? of_entry(entry, 1) : replaced(1);
    }
    if (n < 2) return replaced(1);
    const std::uint8_t trail = p[1];
    const std::size_t index = two_byte_index(b, trail);
    if (index != kNoIndex && (kCp932Codes[index] & kCp932Read)) return of_entry(kCp932Codes[index], 2);
    // An ASCII trail byte is read again as a character of its own.
    return replaced(trail < 0x80 ? 1 : 2);
}

int shift_jis_form(unsigned code_point) {
    if (code_point < 0x80) return static_cast<int>(code_point);
    if (code_point > 0xFFFF) return -1;
    for (const std::uint32_t reading : kCp932Readings) {
        if (reading >> 16 == code_point) return static_cast<int>(reading & 0xFFFF);
    }
    // Option texts are short: a walk through the table is quick enough.
    const std::uint32_t wanted = kCp932Written | code_point;
    for (std::size_t i = 0; i < kCp932CodeCount; ++i) {
        if ((kCp932Codes[i] & (kCp932Written | 0xFFFF)) != wanted) continue;
        return i < 128 ? static_cast<int>(0x80 + i) : static_cast<int>(code_of_index(i));
    }
    return -1;
}

std::size_t put_utf8(std::uint32_t cp, std::uint8_t* o) {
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
