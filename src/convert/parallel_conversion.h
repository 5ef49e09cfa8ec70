// A log in a regular file converted in parts by several threads at once.
//
// The log is cut at resume points (resume_point.h) into parts that are
// converted each on its own, exactly as the whole log would be, and
// written out in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "io/file_source.h"
#include "io/log_reader.h"
#include "io/log_writer.h"
#include "io/thread.h"

namespace talvern {

// The nominal size of a part: a part runs from its cut to the first cut at
// least this far behind it.
constexpr std::size_t kPartBytes = std::size_t{128} * 1024;
constexpr std::size_t kPartReadBytes = std::size_t{64} * 1024;
constexpr std::size_t kPartOutputBytes = std::size_t{192} * 1024;  // a part's output mostly fits

// One converting thread's storage.
struct PartWorker {
    std::uint8_t block[kPartReadBytes];
    std::uint8_t output[kPartOutputBytes];
    Thread thread;
    void* job;      // the job it works for, while it runs
    long long part;  // the part being converted (its output's place in turn)
};

// What a conversion in parts is given: the log, the part size, and the
// workers' storage (at least one).
struct InParts {
    FileSource file;
    std::size_t part_bytes;
    PartWorker* workers;
    int worker_count;
};

// Answers whether a log of `file`'s size is worth converting in parts of
// `part_bytes`: more than one part.
bool can_convert_in_parts(const FileSource& file, std::size_t part_bytes);

// Converts the log in `parts.file`, writing exactly what convert_log would
// write for the same bytes, in order, through the sink of `writer` (each
// part from its worker's own buffer; one at a time). Each cut between two
// parts is found once. A file cut shorter meanwhile ends the input where a
// read meets its new end; a failed read, also one looking for a cut, ends
// it there with a read error. The calling thread is the first worker; the
// others are started. A failed read or write is left in
// `reader.read_error` or `writer.write_error`.
void convert_in_parts(const Settings& settings, const InParts& parts, LogReader& reader, LogWriter& writer);

}  // namespace talvern
