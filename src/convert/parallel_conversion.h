// A log in a regular file converted in parts by several threads at once.
//
// The log is laid out in cells and cut at resume points (part_cuts.h) into
// parts that are converted each on its own, exactly as the whole log would
// be, and written out in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "convert/part_cuts.h"
#include "parts/part_pool.h"
#include "parts/part_threads.h"
#include "io/file_source.h"
#include "io/log_reader.h"
#include "io/log_writer.h"
#include "io/output_thread.h"
#include "sys/threads.h"

namespace talvern {

// A part's output goes out in pieces of this size at most, in the
// buffers each converting thread brings to the pool (parts/part_pool.h).
constexpr std::size_t kPartOutputBytes = std::size_t{192} * 1024;

// The most converting threads of a log, each with its storage (peak memory
// stays under 3 MiB). Where a thread of its own writes the output, its
// copying into a file is the limit before that: fewer convert, and the
// storage of the others is room for their output.
constexpr int kMaxPartWorkers = 3;
static_assert(kMaxPartWorkers <= kMaxPoolStorages, "a pool takes every converting thread's storage");
// Two converting threads make output faster than the writer thread copies
// it into a file.
constexpr int kWorkersBesideWriter = 2;

// How many of `storage` converting threads' storages (1 to kMaxPartWorkers)
// convert beside the writer thread: one fewer, kWorkersBesideWriter at
// most, and one at least.
constexpr int part_workers_beside_writer(int storage) {
    return storage <= 1 ? storage : storage - 1 < kWorkersBesideWriter ? storage - 1 : kWorkersBesideWriter;
}

static_assert(kWorkersBesideWriter >= 1 && kWorkersBesideWriter < kMaxPartWorkers, "one storage is left to the pool");

// One converting thread's storage: its reads, and its buffers of the pool
// for the parts' output, so that the threads convert into some while
// others wait to be written.
struct PartWorker {
    std::uint8_t block[kPartReadBytes];
    std::uint8_t output[kPartBuffers][kPartOutputBytes];
};

// What a conversion in parts is given: the log, the part size, the
// workers' storage (1 to kMaxPartWorkers), and where the output costs
// copying, the writer thread for a log that turns out to be one part (the
// parts have a writer thread of their own then, with
// `workers_beside_writer` converting beside it).
struct InParts {
    FileSource file;
    std::size_t part_bytes;
    PartWorker* workers;
    int worker_count;
    PartsRun* run;  // the threads' shared state
    OutputThread* writer_thread;
    int workers_beside_writer;
    // How a helper reads its waits for a processor (tests tell it that it
    // waited); and a look at the pool after every step, with its lock held.
    bool (*read_wait_meter)(SysWaitMeter& meter, SysThreadTimes& times) = sys_read_wait_meter;
    void (*watch)(void* context, const PartPool& pool) = nullptr;
    void* watch_context = nullptr;
};

// Converts the log in `parts.file`, writing exactly what convert_log would
// write for the same bytes, in order, through the sink of `writer`. Each
// cut between two parts is found once, by whichever of the two parts'
// readers looks first (by both only where they look at the same moment).
// A file cut shorter meanwhile ends the input where a read meets its new
// end; a failed read, also one looking for a cut, ends it there with a
// read error (unless the reader of the part on the cut's other side read
// those bytes first: its answer stands). The calling thread converts the
// first part and then works as the others do; a worker that cannot start
// leaves its parts to the rest. A failed read or write is left in
// `reader.read_error` or `writer.write_error`. Answers the messages framed
// in the parts written (all of them where nothing failed).
long long convert_in_parts(const Settings& settings, const InParts& parts, LogReader& reader, LogWriter& writer);

}  // namespace talvern
