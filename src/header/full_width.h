// ASCII written as the two-byte full-width Shift-JIS characters of the same
// shape ("123" as "１２３").
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/log_writer.h"

namespace talvern {

// Lead byte in the high 8 bits, trail byte in the low 8, for 0x20 to 0x7E.
extern const std::uint16_t full_width_table[95];

// Answers the full-width code of a printable ASCII byte; any other byte has
// no full-width form and is answered as its own value.
inline std::uint16_t to_full_width(std::uint8_t byte) {
    // 0x20-0x7E, in one unsigned compare: no other byte reads the table.
    const unsigned index = static_cast<unsigned>(byte) - 0x20u;
    return index < 95 ? full_width_table[index] : byte;
}

// Writes `count` bytes in full width; a byte without a full-width form is
// written as itself, one byte.
void write_full_width(LogWriter& writer, const std::uint8_t* field, std::size_t count);

// The same into a span, which must have room for 2 * count bytes.
void put_full_width(Span& span, const std::uint8_t* field, std::size_t count);

}  // namespace talvern
