// Unicode written as Shift-JIS (reading is inline, in the header).
#include "base/cp932.h"

#include "base/cp932_table.h"

namespace talvern {

namespace {

// The two-byte code of a table index at or past 128.
unsigned code_of_index(std::size_t index) {
    const std::size_t row = (index - 128) / kCp932TrailCount;
    const std::size_t column = (index - 128) % kCp932TrailCount;
    const unsigned lead = row < 31 ? 0x81u + static_cast<unsigned>(row) : 0xE0u + static_cast<unsigned>(row - 31);
    const unsigned trail = column < 0x3F ? 0x40u + static_cast<unsigned>(column) : 0x41u + static_cast<unsigned>(column);
    return lead << 8 | trail;
}

}  // namespace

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

}  // namespace talvern
