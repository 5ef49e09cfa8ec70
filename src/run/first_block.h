// What the first block of the input tells about the log before it is
// converted: an archive that was not unpacked, a program or other binary
// file, a log re-encoded to UTF-8, UTF-16 or EUC-JP, or one whose lines end
// in CR alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

enum class InputSign {
    none,
    utf8,
    utf16,     // with a byte-order mark
    utf16_le,  // without one
    utf16_be,
    euc_jp,
    cr_only,
    zip,
    gzip,
    bzip2,
    xz,
    zstd,
    seven_zip,
    tar,
    lha,
    binary,  // a program or other binary file
};

// Answers, from the block as read from the input's start (`bytes`), the
// first that holds of:
// - the archive whose signature the input begins with (for tar, "ustar"
//   at offset 257; for LHA, "-lh" and a method letter and "-" at offset 2);
// - binary: a program's signature (ELF; MZ with "PE\0\0" where its offset
//   at 0x3C points; Mach-O);
// - utf16: a byte-order mark, FF FE or FE FF (no Shift-JIS text begins
//   with either byte);
// - utf16_le / utf16_be: in the first 4 KiB, at least 8 two-byte units, a
//   quarter of them or more with a NUL in the high byte and a non-NUL in
//   the low one (ASCII in UTF-16), at most an eighth as many the other way
//   round, and not one unit of two NULs. A Shift-JIS log with NULs here and
//   there has them at either offset, or in runs;
// - binary: a block of at least 512 bytes of which an eighth or more are
//   NULs (and not UTF-16, above);
// then, over the bytes up to the first Ctrl-Z:
// - utf8: well-formed UTF-8 (the last character may be cut off by the
//   block's end) with at least one character of several bytes, that would
//   be unusual Shift-JIS (is_unusual_shift_jis);
// - euc_jp: is_euc_jp;
// - cr_only: at least two CRs and no LF;
// else none.
InputSign sign_of_first_block(const std::uint8_t* bytes, std::size_t n);

// Answers whether every byte of 0x80 or more belongs to a well-formed
// EUC-JP character (two bytes of A1-FE; 8E and a half-width katakana byte
// A1-DF; 8F and two bytes of A1-FE; the last may be cut off by the end) and
// either at least four of them are two-byte characters of A1-FE, or every
// one is in a half-width katakana pair (8E and A1-DF), at least 8 such
// pairs. Shift-JIS fails
// at its first kana or kanji of a lead byte 81-9F, which EUC-JP never has,
// and a block without one (ASCII and half-width katakana alone) holds at
// most pairs of A1-DF: at least one two-byte character must also have a
// byte past DF. Every 8E A1-DF pair is a Shift-JIS kanji too, but a log
// whose every byte past ASCII is in such pairs is not one anyone wrote.
// Answers the offset of the block's first Ctrl-Z, or -1.
long long first_ctrl_z(const std::uint8_t* bytes, std::size_t n);

// A Ctrl-Z that ended a log well before its end: at `at`, with `after`
// bytes behind it that were never read.
struct EarlyEnd {
    long long at = -1;  // -1: none
    long long after = 0;
};

// Answers the early end of a log of `size` bytes at the start (-1: not
// known, as through a pipe) whose first block's first Ctrl-Z is at
// `ctrl_z` (-1: none): one with more than 16 bytes behind it. An end mark
// and the line end behind it are no sign.
EarlyEnd early_end(long long ctrl_z, long long size);

bool is_euc_jp(const std::uint8_t* bytes, std::size_t n);

// Answers whether the bytes, read as Shift-JIS from their start, hold what
// no log of the service holds but UTF-8 text read as Shift-JIS does: a byte
// that begins no character (0x80, 0xA0, 0xFD-0xFF), a lead byte without a
// trail byte, or a lead byte of a range where code page 932 has no
// character or only user-defined ones (0x85, 0x86, 0xEB, 0xEC, 0xEF-0xF9).
// A lead byte that the end cuts off is not counted.
bool is_unusual_shift_jis(const std::uint8_t* bytes, std::size_t n);

}  // namespace talvern
