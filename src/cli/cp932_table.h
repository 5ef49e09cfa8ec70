// The Shift-JIS forms of Unicode characters, as code page 932 writes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// Every character of the BMP that has a Shift-JIS form: the code point in
// the high 16 bits, the form in the low 16 (one byte below 0x100, else lead
// and trail byte), in ascending order. Generated: see cp932_table.cpp.
extern const std::uint32_t kCp932Forms[];
extern const std::size_t kCp932FormCount;

}  // namespace talvern
