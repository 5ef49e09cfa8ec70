// Where a tagged file is cut into parts read at the same time: at the
// start of a "#S" line, where a reader knows its state without the lines
// before (cut_tagged_reader ends the part before it as a whole reading
// would).
//
// The file is laid out in cells of `part_bytes` from its start; part p
// begins at the first "#S" line that begins in cell p (part 0 at the
// file's start) and runs to the next part's beginning, or to the end. A
// cell in which no "#S" line begins makes an empty part. So a part is
// claimed by its number alone, and whoever reads it finds where it begins
// and ends, with no lock held: each cut depends on its cell's bytes only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_source.h"

namespace talvern {

struct TaggedClaims {
    FileSource file;
    long long part_bytes;
    long long parts;  // cells: at least one
    long long next_part;
};

TaggedClaims make_tagged_claims(const FileSource& file, std::size_t part_bytes);

inline bool tagged_parts_left(const TaggedClaims& claims) { return claims.next_part < claims.parts; }

// The next part's number; `last`: it is the last cell's.
long long claim_tagged_part(TaggedClaims& claims, bool& last);

// Where a part's bytes begin and end. A read that fails while looking
// ends the part where it failed, with its errno; one that meets the
// file's end sooner (a file cut shorter) ends it there.
struct TaggedRange {
    long long start;
    long long end;    // start where the part is empty
    int error;        // errno of the read that failed at `end`, or 0
};

// Finds part `part`'s range, reading with `block` of `block_bytes` (at
// least 5).
TaggedRange find_tagged_range(const TaggedClaims& claims, long long part, std::uint8_t* block, std::size_t block_bytes);

}  // namespace talvern
