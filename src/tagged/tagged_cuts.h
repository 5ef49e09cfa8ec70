// Where a tagged file is cut into parts read at the same time: at the
// start of a "#S" line, where a reader knows its state without the lines
// before (cut_tagged_reader ends the part before it as a whole reading
// would). A part runs from its cut to the first "#S" line at least
// `part_bytes` behind it; each cut is found once, by whoever claims the
// part that ends there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_source.h"

namespace talvern {

// A part's cut is looked for within this many bytes of its nominal end:
// a file with none there is read to its end in that part.
inline constexpr long long kTaggedCutSearch = 4LL << 20;

struct TaggedPart {
    long long part;
    long long start;
    long long end;  // a "#S" line's start, or the file's end
    bool last;      // it runs to the file's end
};

struct TaggedClaims {
    FileSource file;
    long long part_bytes;
    long long next_part;
    long long next_start;
};

TaggedClaims make_tagged_claims(const FileSource& file, std::size_t part_bytes);

inline bool tagged_parts_left(const TaggedClaims& claims) { return claims.next_start < claims.file.end; }

// Claims the next part (tagged_parts_left must be true), reading with
// `block` of `block_bytes` (at least 5) to find its end. A read that
// fails, or meets the file's end sooner, makes the part the last: its own
// reading meets the same.
TaggedPart claim_tagged_part(TaggedClaims& claims, std::uint8_t* block, std::size_t block_bytes);

}  // namespace talvern
