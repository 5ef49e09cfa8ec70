// What the first block of the input tells about the log before it is
// converted: an archive that was not unpacked, or a log re-encoded to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

enum class InputSign { none, utf8, zip, gzip, bzip2, xz, zstd, seven_zip };

// Answers the archive whose signature the input begins with; else utf8
// when the bytes up to the first Ctrl-Z are well-formed UTF-8 (the last
// character may be cut off by the block's end) with at least one character
// of several bytes, and would be unusual Shift-JIS (is_unusual_shift_jis);
// else none. `bytes` is the block as read, from the input's start.
InputSign sign_of_first_block(const std::uint8_t* bytes, std::size_t n);

// Answers whether the bytes, read as Shift-JIS from their start, hold what
// no log of the service holds but UTF-8 text read as Shift-JIS does: a byte
// that begins no character (0x80, 0xA0, 0xFD-0xFF), a lead byte without a
// trail byte, or a lead byte of a range where code page 932 has no
// character or only user-defined ones (0x85, 0x86, 0xEB, 0xEC, 0xEF-0xF9).
// A lead byte that the end cuts off is not counted.
bool is_unusual_shift_jis(const std::uint8_t* bytes, std::size_t n);

}  // namespace talvern
