// The cuts of a tagged file, at "#S" line starts, cell by cell.
#include "tagged/tagged_cuts.h"

#include <cstring>

namespace talvern {

namespace {

// Answers where in `bytes` the first LF lies that a line "#S" (with LF or
// CR LF) follows whole, or -1.
long find_frame_start(const std::uint8_t* bytes, std::size_t n) {
    for (const std::uint8_t* lf = bytes; lf < bytes + n; ++lf) {
        lf = static_cast<const std::uint8_t*>(std::memchr(lf, 0x0A, static_cast<std::size_t>(bytes + n - lf)));
        if (!lf) return -1;
        const std::size_t left = static_cast<std::size_t>(bytes + n - lf);
        if (left >= 4 && lf[1] == '#' && lf[2] == 'S' && (lf[3] == 0x0A || (left >= 5 && lf[3] == 0x0D && lf[4] == 0x0A))) {
            return static_cast<long>(lf - bytes);
        }
    }
    return -1;
}

// What a look into a cell found.
struct CellCut {
    long long at;  // the first "#S" line's start in the cell, or -1
    int error;     // errno of a read that failed at `failed_at`, or 0
    long long failed_at;
};

// The first "#S" line that begins in [from, to), read from the LF before
// `from` on, in blocks that overlap by the four bytes a LF "#S" CR LF can
// straddle.
CellCut cut_in_cell(const FileSource& file, long long from, long long to, std::uint8_t* block, std::size_t block_bytes) {
    for (long long at = from - 1; at < to - 1;) {
        // Up to the line's end of a "#S" that begins just before `to`.
        const long long stop = to + 3 < file.end ? to + 3 : file.end;
        const long long left = stop - at;
        const std::size_t want = left < static_cast<long long>(block_bytes) ? static_cast<std::size_t>(left) : block_bytes;
        const long got = file.read_at(file.context, block, want, at);
        if (got < 0) return CellCut{-1, static_cast<int>(-got), at > from ? at : from};
        if (got == 0) return CellCut{-1, 0, 0};  // the file ends sooner
        const long found = find_frame_start(block, static_cast<std::size_t>(got));
        if (found >= 0) {
            const long long cut = at + found + 1;
            return CellCut{cut < to ? cut : -1, 0, 0};
        }
        if (got <= 4) return CellCut{-1, 0, 0};
        at += got - 4;
    }
    return CellCut{-1, 0, 0};
}

}  // namespace

TaggedRange find_tagged_range(const FileCells& cells, long long part, std::uint8_t* block, std::size_t block_bytes) {
    TaggedRange range{cells.file.start, cells.file.end, 0};
    if (part > 0) {
        const CellCut own = cut_in_cell(cells.file, cell_start(cells, part), cell_end(cells, part), block, block_bytes);
        if (own.error) return TaggedRange{own.failed_at, own.failed_at, own.error};
        if (own.at < 0) return TaggedRange{cell_end(cells, part), cell_end(cells, part), 0};  // empty
        range.start = own.at;
    }
    // Up to the next part that begins somewhere.
    for (long long cell = part + 1; cell < cells.cells; ++cell) {
        const CellCut next = cut_in_cell(cells.file, cell_start(cells, cell), cell_end(cells, cell), block, block_bytes);
        if (next.error) return TaggedRange{range.start, next.failed_at, next.error};
        if (next.at >= 0) {
            range.end = next.at;
            return range;
        }
    }
    return range;
}

}  // namespace talvern
