// The fold that search compares under (NFKC, case folding and code page
// 932's pairs, of one Unicode version). Generated: see fold_table.cpp and
// tools/make_fold_table.py, which tells how the fold is made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

inline constexpr const char kFoldUnicodeVersion[] = "14.0.0";

// A code point's entry: kFoldEntries[kFoldBlockOf[cp >> 8] * 256 + (cp & 255)].
inline constexpr std::size_t kFoldBlockSize = 256;
inline constexpr std::size_t kFoldBlockOfCount = 0x110000 / kFoldBlockSize;
inline constexpr std::size_t kFoldBlockCount = 71;
extern const std::uint16_t kFoldBlockOf[kFoldBlockOfCount];
extern const std::uint32_t kFoldEntries[kFoldBlockCount * kFoldBlockSize];

// An entry: 0 for a character that is its own fold and joins nothing
// before it; else the fold's one code point in bits 0-20, or (kFoldMany)
// its length in bits 21-29 and where its code points begin in kFoldPool in
// bits 0-20. kFoldJoins: the fold's first code point may join the one
// written before it (see kFoldPairs).
inline constexpr std::uint32_t kFoldMany = 1u << 31;
inline constexpr std::uint32_t kFoldJoins = 1u << 30;
inline constexpr std::uint32_t kFoldCodePoint = (1u << 21) - 1;
inline constexpr unsigned kFoldLengthShift = 21;
inline constexpr std::uint32_t kFoldLength = (1u << 9) - 1;

inline constexpr std::size_t kFoldPoolSize = 2658;
extern const std::uint32_t kFoldPool[kFoldPoolSize];

// Two code points that fold into one (or a few): `joined` is an entry as
// above without kFoldJoins. Sorted by first, then second.
struct FoldPair {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t joined;
};
inline constexpr std::size_t kFoldPairCount = 520;
extern const FoldPair kFoldPairs[kFoldPairCount];

// The most UTF-8 bytes the fold of one character writes, and the most it
// writes for each byte of a character read (rounded up).
inline constexpr std::size_t kFoldMostBytes = 33;
inline constexpr std::size_t kFoldGrowth = 11;

// A character no fold writes: it can mark where a folded text ends.
inline constexpr std::uint32_t kFoldNeverWritten = 0x212B;

}  // namespace talvern
