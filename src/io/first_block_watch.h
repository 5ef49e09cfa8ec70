// The input as the conversion reads it, through a stream or in parts from
// its file, with a look at its first block on the way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "io/file_source.h"
#include "io/log_reader.h"

namespace talvern {

// The first block read from the input's start, whichever thread reads it,
// is handed to `first_block` once, before the read answers.
struct FirstBlockWatch {
    ByteSource source;
    FileSource file;
    void (*first_block)(void* context, const std::uint8_t* block, std::size_t n);
    void* context;
    std::atomic<bool> seen{false};
};

// Answers a source that reads `watch.source`, watching for the first block.
ByteSource watched_source(FirstBlockWatch& watch);

// Answers the same over `watch.file`, for the read at the file's start.
FileSource watched_file(FirstBlockWatch& watch);

}  // namespace talvern
