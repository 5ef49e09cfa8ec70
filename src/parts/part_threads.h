// The threads of a job in parts, around the pool (part_pool.h): workers
// claim parts by number, in order, and do each into buffers of the pool,
// and the pieces go out in order. What a part is, how it is claimed and done, and
// where its pieces go is the job's own (the callbacks below); the threads,
// locks and wakes are here, once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parts/part_pool.h"
#include "io/log_writer.h"
#include "sys/sleepers.h"
#include "sys/threads.h"

namespace talvern {

struct PartsRun;

// One thread of a run, at its seat.
struct PartsThread {
    PartsRun* run;
    int seat;
    bool first;  // part 0 is claimed for it
    SysThread thread;
};

struct PartsJob;

// The threads' shared state while a job runs: the caller's storage, large
// for a stack. Who writes each field, and under what:
struct PartsRun {
    Sleepers sleepers;   // its lock guards `pool`; each seat sleeps and is woken at its own place
    PartPool pool;       // only under the sleepers' lock, by the pool's steps (the claims among them)
    PartsThread workers[kMaxPoolStorages];  // set by the calling thread before a thread starts; the
                                            // thread's handle joined by it after all have stopped
    SysThread writer;    // likewise, for the writer thread
    const PartsJob* spec;  // set before any thread starts, never after
};

struct PartsJob {
    void* context;
    // The storages whose buffers join the pool, and the threads that do
    // parts beside the writer thread (the calling thread is the first);
    // without it, every storage has a thread.
    int worker_count;
    int storage_count;
    // A thread of its own writes the pieces, where it starts.
    bool writer_thread;
    // Buffer `buffer` of the pool, of `buffer_bytes`.
    std::size_t buffer_bytes;
    std::uint8_t* (*buffer)(void* context, int buffer);
    // Makes storage `storage`'s own memory resident (its reads), before its
    // worker's first part; may be null.
    void (*prepare)(void* context, int storage) = nullptr;
    // The job's parts, numbered from 0 (the last runs to the end).
    long long part_count;
    // Does part `part`, claimed for `seat`, writing through `writer` (whose
    // full buffers go into the pool), and answers how it ended. The part
    // finds where it begins and ends itself.
    PartEnd (*run_part)(void* context, int seat, long long part, LogWriter& writer);
    // Buffer `buffer` of `seat` is about to go into the pool as a piece (the
    // last of its part included), called without the pool's lock (the
    // buffer is still the worker's); may be null.
    void (*handing_over)(void* context, int seat, int buffer) = nullptr;
    // Writes a piece, `bytes` of buffer `buffer`; answers 0 or -errno.
    long (*write)(void* context, int buffer, std::size_t bytes);
    // With the pool's lock held: every piece of `part` is out; may be null.
    void (*part_out)(void* context, long long part) = nullptr;
    // How a helper reads its waits for a processor (tests tell it that it
    // waited); and a look at the pool after every step, with its lock held.
    bool (*read_wait_meter)(SysWaitMeter& meter, SysThreadTimes& times) = sys_read_wait_meter;
    void (*watch)(void* context, const PartPool& pool) = nullptr;
    void* watch_context = nullptr;
};

struct PartsOutcome {
    int read_error;   // of the part that ended the input, or 0
    int write_error;  // of the write that cancelled the job, or 0
    long long counted;  // the parts' counts (PartEnd::counted), summed over the parts that went out
};

// Runs the job `spec` in `run`. The calling thread claims part 0 before
// any other part is claimed, does it, then works as the others do; a
// helper that cannot start leaves its parts to the rest, and one that
// waits for a processor longer than it runs leaves them too.
PartsOutcome run_parts(const PartsJob& spec, PartsRun& run);

}  // namespace talvern
