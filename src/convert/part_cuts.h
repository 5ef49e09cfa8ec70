// Where a log in a file is cut into parts, and the parts claimed in order.
//
// A cut is a resume point (resume_point.h): the byte behind a forum
// heading's LF, where the conversion's state is known from the heading and
// the line before it. A part runs from its cut to the first cut at least
// `part_bytes` behind it; each cut is found once, by whoever claims the
// part that ends there. Or the log is laid out in cells, and each part is
// found by its reader (log_cell_part).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/conversion_state.h"
#include "io/file_source.h"

namespace talvern {

// The nominal size of a part: a part runs from its cut to the first cut at
// least this far behind it. Parts are read this much at a time.
constexpr std::size_t kPartBytes = std::size_t{256} * 1024;
constexpr std::size_t kPartReadBytes = std::size_t{64} * 1024;

struct Cut {
    long long at;           // the byte behind a heading's LF, or where the input ends
    ConversionState state;  // the conversion's state at a cut
    int error;              // errno of a read that failed at `at`, or 0
    bool found;             // false: the part is the last
};

// Part `part` of the log: its bytes from `start` to `end.at`.
struct Claim {
    long long part;
    long long start;
    ConversionState state;  // at the start
    Cut end;
};

// The parts not claimed yet: the next one's number, start and state.
struct Claims {
    FileSource file;
    long long part_bytes;
    long long next_part;
    long long next_start;
    ConversionState next_state;
};

Claims make_claims(const FileSource& file, std::size_t part_bytes);

// Answers whether a part is left to claim.
inline bool parts_left(const Claims& claims) { return claims.next_start < claims.file.end; }

// Claims the next part (parts_left must be true) and finds where it ends,
// reading with `block` (kPartReadBytes); nothing is left behind a part
// that runs to the end. The first part's cut is looked for within 4 MiB of
// its nominal end only: a log with none there is converted as one stream.
Claim claim_next(Claims& claims, std::uint8_t* block);

// Answers whether a part runs to the end of the log in `file`: nothing is
// claimed behind it.
inline bool is_last_part(const FileSource& file, const Claim& claim) { return !claim.end.found || claim.end.at >= file.end; }

// Part `part` of a log laid out in `cells` (io/file_source.h), found by
// whoever reads it, reading with `block` of `block_bytes` (at least
// kPartReadBytes / 4): from the first cut in its cell (part 0 from the
// log's start) to the first cut at or behind the cell's end. Where its
// cell holds no cut it is empty (it starts where it ends, found). Part 0's
// end is looked for as claim_next looks for it.
Claim log_cell_part(const FileCells& cells, long long part, std::uint8_t* block, std::size_t block_bytes);

}  // namespace talvern
