// A byte source and a byte sink over strings in memory, for every test and
// the core benchmark.
#pragma once

#include <cstddef>
#include <string>

#include "io/file_source.h"
#include "io/log_reader.h"
#include "io/log_writer.h"

namespace talvern_test {

// Hands out `data` from `position` on, at most `chunk` bytes a read; at the
// end answers the end of data, or -`error` when that is set.
struct MemorySource {
    const std::string* data;
    std::size_t position = 0;
    std::size_t chunk = ~std::size_t{0};
    int error = 0;
};

// Takes what is written into `bytes` (or, with `keep` false, only counts
// it), sleeping `pause_us` in every write. Past `limit` bytes it takes what
// still fits and fails that write and every later one with ENOSPC.
struct MemorySink {
    std::string bytes;
    std::size_t limit = ~std::size_t{0};
    unsigned pause_us = 0;
    bool keep = true;
    std::size_t written = 0;  // bytes taken, kept or not
    bool failed = false;
    int writes_after_failure = 0;  // writes tried after a failed one
};

// A file of `data`'s bytes, read at any offset; from `fails_at` on (where
// it is set) every read fails with EIO.
struct StringFile {
    const std::string* data;
    long long fails_at = -1;
};

talvern::ByteSource byte_source(MemorySource& source);
talvern::ByteSink byte_sink(MemorySink& sink);
// The whole file, as a FileSource.
talvern::FileSource file_source(StringFile& file);

}  // namespace talvern_test
