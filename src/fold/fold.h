// Text folded for search: every character of a UTF-8 text to its fold
// (fold_table.h), a code point joined with the one before it where the
// table says so (half-width ｶﾞ to ガ). Works in the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fold/fold_table.h"

namespace talvern {

// A fold under way: the last code point folded is held back, since the
// next one may join it.
struct Folder {
    std::uint32_t held = 0;
    bool holding = false;
};

struct FoldStep {
    std::size_t read;     // bytes of the input folded
    std::size_t written;  // bytes written
};

// Room a step needs to fold one more character: its fold and the code
// point held before it.
inline constexpr std::size_t kFoldRoom = kFoldMostBytes + 4;

// Folds the `n` bytes at `in` onto `out` (`cap` bytes) and answers how far
// each went: it stops where fewer than kFoldRoom bytes are left, and before
// a character the input's end cuts off unless `last` says no more comes.
// Bytes that are no UTF-8 fold to U+FFFD, one for each most that begins a
// character (Unicode's maximal subpart). fold_end writes what is held
// (`cap` >= 4) and answers the bytes written.
FoldStep fold_some(Folder& folder, const char* in, std::size_t n, char* out, std::size_t cap, bool last);
std::size_t fold_end(Folder& folder, char* out, std::size_t cap);

// A whole text: room enough for the fold of `n` bytes, and the fold into
// `cap` bytes, answering its size, or kFoldTooSmall where `cap` is short.
inline constexpr std::size_t fold_room(std::size_t n) { return n * kFoldGrowth + kFoldRoom; }
inline constexpr std::size_t kFoldTooSmall = ~std::size_t{0};
std::size_t fold_text(const char* in, std::size_t n, char* out, std::size_t cap);

// The entry of a code point (fold_table.h).
inline std::uint32_t fold_entry(std::uint32_t cp) {
    return kFoldEntries[std::size_t{kFoldBlockOf[cp >> 8]} * kFoldBlockSize + (cp & (kFoldBlockSize - 1))];
}

}  // namespace talvern
