// The bookkeeping of a job in parts (a log's conversion, an input read
// back, whatever the job's callbacks do): which thread holds which output buffer, what goes out next,
// and when the job is over. One step at a time, by whoever holds the
// caller's lock; nothing here locks, sleeps, starts a thread or calls the
// system. Each step names the threads it lets go on (`wakes`), and only
// those.
//
// Words:
//   part     a piece of the job's input, numbered from 0 in the input's
//            order: a cell of a file laid out in cells (io/file_source.h;
//            a log's cut at forum headings, convert/part_cuts.h, a tagged
//            file's at "#S" lines, tagged/tagged_cuts.h); done by one
//            worker, which finds where it begins and ends. The job says how
//            many there are.
//   claim    a worker's taking of the next part's number, in the pool's own
//            step (pool_claim_part), which starts the part there too: parts
//            start in the claims' order, and no lock is taken but the one
//            every step of the pool is taken under.
//   worker   a thread that does parts, at a seat of its own (0 to
//            kMaxPoolStorages - 1); the calling thread is worker 0.
//   seat     where a thread sleeps until a step wakes it (`wakes`).
//   storage  one worker's memory: its reads and kPartBuffers output
//            buffers. A writer thread leaves some storages without a
//            worker: their buffers are room in the pool.
//   buffer   an output buffer of a storage (of the job's size), numbered
//            across the pool
//            (buffer k is buffer k % kPartBuffers of storage k /
//            kPartBuffers). At any moment it is in one place: free, in a
//            worker's hands, a piece in a slot, or out being written.
//   piece    a full buffer handed over, with the number of bytes in it.
//   slot     where the pieces of one part wait to go out, in order; part p
//            uses slot p % kSlots, once the part before it there is out.
//   turn     the part whose pieces go out now; it moves on when that
//            part's last piece is out.
//   writer   whoever writes the pieces: the writer thread (at seat
//            kWriterSeat) where there is one, otherwise a worker that has
//            just handed a piece over or ended its part, one at a time.
//   end      the job is over: the last part is out, or a part ended the
//            input early (a Ctrl-Z, a failed read, a file cut shorter) and
//            what follows it is dropped.
//   cancel   a write failed: nothing more goes out.
// Ended or cancelled, no part is claimed or started (nor where every part
// is claimed), and a worker still
// doing a part fills a buffer of its own whose bytes go nowhere.
//
// The rule of the buffers: free buffers go to the earliest part that asks;
// the turn's part may take the last one, any other part leaves one for it.
// A waiting worker is woken when it may take a buffer: the turn's part and
// the one behind it at once, a later part once kRefill more are free, so
// that its wake-up buys it more than one buffer's work.
//
// Invariants (pool_broken checks them all; checked builds after every step):
//  1. Every buffer of a storage brought to the pool is in exactly one place
//     (free, in one worker's hands, one piece of one slot, or out being
//     written); no buffer of a storage not brought is anywhere.
//  2. A slot in use holds a part from the turn to the turn + kSlots - 1, in
//     its own slot (part % kSlots), and at most kPoolBuffers pieces.
//  3. A worker doing a part holds at most one buffer, and its part's
//     slot holds that part, not finished; a worker waiting holds none.
//  4. A piece is out being written only while running, and it is the
//     turn's part's.
//  5. While running, a buffer is free or the turn's part holds one: the
//     turn's part always goes on, and the turn with it.
//  6. No worker is asleep where the wake rule lets it take a buffer (once
//     the workers woken are back), nor waits for a slot that is free.
//  7. Ended or cancelled, no piece waits in a slot, no worker waits, and a
//     buffer is free for every worker doing a part that holds none.
//  8. The writer thread waits only where the turn's part has nothing to
//     write and has not finished.
//  9. The turn is at most one past the part that runs to the end, and no
//     worker does a part behind that one.
// 10. Parts are claimed in order, each once: no more than the job's, the
//     turn not past the next to claim, every worker's part claimed but for
//     those that wait for the next part's slot to claim it (a part claimed
//     never waits for its slot).
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// Each storage brings this many buffers to the pool (of the job's size).
constexpr int kPartBuffers = 3;

// The most storages a pool takes, and so the most threads that do parts:
// the reading modes' parts (export/reading_parts.h) take many, each with
// small buffers of its own.
constexpr int kMaxPoolStorages = 15;

constexpr int kPoolBuffers = kPartBuffers * kMaxPoolStorages;
// Parts whose output is not out yet each hold a buffer (or wait for their
// slot): no more slots are ever in use.
constexpr int kSlots = kPoolBuffers;
constexpr int kWriterSeat = kMaxPoolStorages;
// A waiting worker of a later part is woken when this many more than its
// part's share are free.
constexpr int kRefill = 2;
static_assert(kPartBuffers >= 1 + kRefill, "a worker's own buffers cover what a waiter asks for");

enum class PoolPhase : std::uint8_t { running, ended, cancelled };

// How a part ended, for the parts behind it, and what the job counted of it.
struct PartEnd {
    int read_error;  // errno of the read that ended it, or 0
    bool goes_on;    // read up to its cut: the next part continues it
    long long counted = 0;  // the job's count of the part (a conversion's: messages framed)
};

struct Piece {
    int buffer;  // -1: none
    std::size_t bytes;
};

struct OutputSlot {
    long long part;  // -1: free
    Piece pieces[kPoolBuffers];  // oldest first
    int count;
    bool finished;  // the last piece has come
    PartEnd end;
};

// What a worker waits for; woken: let go on, and not back yet.
enum class WorkerWait : std::uint8_t { none, slot, buffer, woken };

struct PoolWorker {
    long long part;   // the part it does or waits to start, or -1
    int buffer;       // the buffer it fills, or -1
    WorkerWait waits;
};

// The pool is a single-threaded state machine: every field is written and
// read only by its steps (below), and the driver (part_threads.h) calls
// each step with the one lock of the pool held. The bytes of a buffer are
// not the pool's: they are written by the worker that holds the buffer,
// then read by the writer once the buffer is out, each without the lock
// (the hand-over under the lock orders the two).
struct PartPool {
    PoolWorker workers[kMaxPoolStorages];
    OutputSlot slots[kSlots];
    int free_buffers[kPoolBuffers];
    int free_count;
    int worker_count;
    int storage_count;
    unsigned brought;     // bit k: storage k's buffers have joined
    long long part_count;  // the job's parts
    long long next_part;   // the next part to claim
    long long turn;
    long long last_part;  // the part that runs to the end, once claimed; -1 before
    Piece out;            // the piece being written
    bool own_writer;      // the writer thread writes every piece
    bool writer_waits;
    PoolPhase phase;
    int read_error;       // of the part that ended the input, or 0
    int write_error;      // of the write that cancelled the job, or 0
    long long counted;    // the parts' counts, summed over the parts out
    unsigned wakes;       // bit k: seat k may go on now
};

// What a worker's step comes to.
enum class PoolStep : std::uint8_t { go, wait, stopped };

// What the writer does next.
enum class PoolWrite : std::uint8_t { piece, wait, done };

// A pool for a job of `part_count` parts, with `storage_count` storages
// (none brought yet) for `worker_count` workers, written by the writer
// thread or by the workers.
void open_pool(PartPool& pool, long long part_count, int worker_count, int storage_count, bool own_writer);

// Storage `storage`'s buffers join the pool.
void pool_bring(PartPool& pool, int storage);

// Answers whether parts are still claimed: neither ended nor cancelled.
inline bool pool_running(const PartPool& pool) { return pool.phase == PoolPhase::running; }

// Worker `worker` claims the next part and starts it, once the part before
// it in its slot is out (until then nobody claims it; woken, the worker
// claims again): go, wait (for the slot), or stopped (ended, cancelled, or
// no part left; it holds no part then). The worker's part is
// `pool.workers[worker].part`.
PoolStep pool_claim_part(PartPool& pool, int worker);

// Gives `worker` a buffer to fill: go, wait, or stopped (then it holds a
// buffer of its own whose bytes go nowhere).
PoolStep pool_take(PartPool& pool, int worker);

// The worker's buffer becomes its part's next piece, of `bytes`; once
// ended or cancelled the worker keeps it. Then it takes another
// (pool_take).
void pool_hand_over(PartPool& pool, int worker, std::size_t bytes);

// The worker's part is done: its last `bytes` (0: none) in the buffer it
// holds go out as its last piece, and `end` says how it ended.
void pool_end_part(PartPool& pool, int worker, std::size_t bytes, PartEnd end);

// What the writer does next: write `piece` (then pool_written), wait for
// more, or nothing ever again. Passes the turn over parts that are out.
PoolWrite pool_next_write(PartPool& pool, Piece& piece);

// The piece out was written, or failed with errno `error` (which cancels
// the job).
void pool_written(PartPool& pool, int error);

// Answers the seats to wake now, and forgets them.
inline unsigned pool_take_wakes(PartPool& pool) {
    const unsigned wakes = pool.wakes;
    pool.wakes = 0;
    return wakes;
}

// A state the steps never make: says which on standard error and stops
// the program, rather than let two threads fill one buffer.
[[noreturn]] void pool_stops(const char* what);

// Answers the first invariant `pool` breaks, in words, or null.
const char* pool_broken(const PartPool& pool);

}  // namespace talvern
