// ASCII written as the two-byte full-width Shift-JIS characters of the same
// shape ("123" as "１２３").
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/tagged_words.h"
#include "io/log_writer.h"

namespace talvern {

// Writes `count` bytes of a field in full width into a span, which must
// have room for 2 * count bytes. A byte without a full-width form (any but
// 0x20-0x7E) is written as itself, one byte; LF as CR LF, as everywhere.
void write_full_width(Span& span, const std::uint8_t* field, std::size_t count);

}  // namespace talvern
