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

}  // namespace talvern
