// Where a tagged file is cut into parts read at the same time: at the
// start of a "#S" line, where a reader knows its state without the lines
// before (cut_tagged_reader ends the part before it as a whole reading
// would).
//
// The file is laid out in cells (io/file_source.h); part p begins at the
// first "#S" line that begins in cell p (part 0 at the file's start) and
// runs to the next part's beginning, or to the end. A cell in which no
// "#S" line begins makes an empty part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_source.h"

namespace talvern {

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
TaggedRange find_tagged_range(const FileCells& cells, long long part, std::uint8_t* block, std::size_t block_bytes);

}  // namespace talvern
