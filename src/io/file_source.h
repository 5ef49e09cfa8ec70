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

}  // namespace talvern
