// A log in a regular file, read at any offset by several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// The log is the bytes from `start` to `end`: where the file ended when the
// run began, so that what is appended meanwhile is not read. `read_at`
// fills up to `n` bytes from `offset` and answers how many (fewer, down to
// 0, where the file has been cut shorter), or -errno when the read failed.
struct FileSource {
    long (*read_at)(void* context, std::uint8_t* into, std::size_t n, long long offset);
    void* context;
    long long start;
    long long end;
};

// The bytes of one part of a file, from `position` to `end`, read as a
// stream (a ByteSource over read_part); where `error_at_end` is set, the
// read at `end` fails with it (the read that found the cut failed there).
struct PartSource {
    const FileSource* file;
    long long position;
    long long end;
    int error_at_end;
    bool reached_end;  // read up to `end`
};

// A ByteSource's read of a PartSource (`context`).
long read_part(void* context, std::uint8_t* into, std::size_t capacity);

// A file laid out in cells of `cell_bytes` from its start, for parts that
// each begin at the first cut in a cell of their own: part p is claimed by
// its number alone, and whoever reads it finds where it begins and ends
// from the bytes of its cell and the ones behind it, with no lock held. A
// cell with no cut in it makes an empty part.
//
// The layout is made once, before any thread reads it, and never changes:
// every thread reads it without a lock.
struct FileCells {
    FileSource file;
    long long cell_bytes;
    long long cells;  // at least one
};

FileCells make_file_cells(const FileSource& file, std::size_t cell_bytes);

inline long long cell_start(const FileCells& cells, long long cell) { return cells.file.start + cell * cells.cell_bytes; }

inline long long cell_end(const FileCells& cells, long long cell) {
    const long long end = cell_start(cells, cell) + cells.cell_bytes;
    return end < cells.file.end ? end : cells.file.end;
}

}  // namespace talvern
