// The threads of a job in parts, around the pool (part_pool.h).
//
// Workers (the calling thread is the first) claim the parts in order, by
// number, in a step of the pool that also starts the part and gives it
// its first buffer, and do each into buffers of the pool: a full buffer is
// handed over as a piece of its part. Where the output costs copying (a
// file, a pipe) a thread of its own writes the pieces, so that the copying
// never waits for a worker to come back from its own part; elsewhere
// whoever hands a piece over or ends a part writes what is ready then. The
// writer thread takes a worker's place (a processor of its own): fewer work
// beside it, and the storage of the others is buffers of the pool. More
// working threads would only wait for the copying or take turns with it on
// a processor, while a thread that waited takes long to run again (a few
// hundred µs, more than a buffer's worth of output), which the buffers
// cover.
//
// Every step of the pool is taken under the sleepers' lock, the only one,
// and wakes only the seats it names; a thread that cannot go on sleeps at
// its own seat. Nothing is read or written with the lock held.
#include "parts/part_threads.h"

#include <cerrno>

namespace talvern {

namespace {

// A helper looks at how long it waited for a processor after this many
// parts: a reading costs a system call.
constexpr long long kPartsBetweenLooks = 16;
// It judges only a span of at least this many ns, ran and waited: the
// system moves the times on at its clock's ticks (4 ms, say), so a shorter
// span may read as all wait, and a thread woken where another runs waits
// a tick or so before it moves to an idle processor, which is no sign of
// processors taken either.
constexpr long long kLookSpanNs = 20'000'000;

static_assert(kWriterSeat < kMaxSleepers, "each worker and the writer thread have a seat");

using Job = PartsRun;
using Worker = PartsThread;

std::uint8_t* buffer_of(const Job& job, int buffer) { return job.spec->buffer(job.spec->context, buffer); }

// With the lock held, after a step of the pool: the seats it lets go on are
// woken.
void wake_named(Job& job) {
    if (job.spec->watch) job.spec->watch(job.spec->watch_context, job.pool);
    const unsigned wakes = pool_take_wakes(job.pool);
    for (int seat = 0; seat <= kWriterSeat; ++seat) {
        if (wakes >> seat & 1u) wake_sleeper(job.sleepers, seat);
    }
}

// With the lock held: repeats a worker's step until it does not wait.
template <typename Step>
PoolStep until_not_waiting(Job& job, int seat, Step step) {
    for (;;) {
        const PoolStep result = step();
        wake_named(job);
        if (result != PoolStep::wait) return result;
        sleep_until_woken(job.sleepers, seat);
    }
}

// The output buffers of `storage` join the pool, resident first (and
// without the lock), since another worker may take them at once.
void bring_buffers(Job& job, int storage) {
    for (int k = 0; k < kPartBuffers; ++k) make_resident(buffer_of(job, storage * kPartBuffers + k), job.spec->buffer_bytes);
    lock_sleepers(job.sleepers);
    pool_bring(job.pool, storage);
    wake_named(job);
    unlock_sleepers(job.sleepers);
}

// With the lock held: writes the pieces that are ready, one at a time;
// nothing where another thread writes now (it goes on with these).
void write_ready(Job& job) {
    Piece piece{-1, 0};
    for (;;) {
        const long long turn = job.pool.turn;
        const PoolWrite next = pool_next_write(job.pool, piece);
        if (job.spec->part_out) {
            for (long long part = turn; part < job.pool.turn; ++part) job.spec->part_out(job.spec->context, part);
        }
        if (next != PoolWrite::piece) break;
        wake_named(job);
        unlock_sleepers(job.sleepers);
        const long written = job.spec->write(job.spec->context, piece.buffer, piece.bytes);
        lock_sleepers(job.sleepers);
        pool_written(job.pool, written < 0 ? static_cast<int>(-written) : 0);
        wake_named(job);
    }
    wake_named(job);
}

// The writer thread: brings the buffers of the storages no worker has to
// the pool, and writes until the job is over.
void* write_pieces(void* context) {
    Job& job = *static_cast<Job*>(context);
    for (int k = job.pool.worker_count; k < job.pool.storage_count; ++k) bring_buffers(job, k);
    lock_sleepers(job.sleepers);
    for (;;) {
        write_ready(job);
        if (!pool_running(job.pool)) break;
        sleep_until_woken(job.sleepers, kWriterSeat);
    }
    unlock_sleepers(job.sleepers);
    return nullptr;
}

// With the lock held: the output takes what a worker's step made ready.
void output_ready(Job& job) {
    if (!job.pool.own_writer) write_ready(job);
}

// With the lock held: a buffer for the worker to fill; false once the job
// is over (the buffer is the worker's alone then, its bytes go nowhere).
bool take_buffer(Job& job, int seat) {
    return until_not_waiting(job, seat, [&] { return pool_take(job.pool, seat); }) == PoolStep::go;
}

// With the lock held: claims the next part and starts it with its first
// buffer in hand (one of its own if the job is over meanwhile); false when
// there is nothing (more) for the worker to do.
bool claim_part(Worker& worker) {
    Job& job = *worker.run;
    const bool go =
        until_not_waiting(job, worker.seat, [&] { return pool_claim_part(job.pool, worker.seat); }) == PoolStep::go;
    if (go) take_buffer(job, worker.seat);
    return go;
}

// The job's look at the buffer the worker hands over, before the lock is
// taken: until the step that hands it over the buffer is the worker's own,
// and so is its number in the pool (only its own steps change it).
void handing_over(Job& job, int seat) {
    if (job.spec->handing_over) job.spec->handing_over(job.spec->context, seat, job.pool.workers[seat].buffer);
}

// The workers' writers hand their full buffers over here. A dropped part
// ends here, as after a failed write; only the job's own errors are
// reported.
std::uint8_t* hand_over(void* context, std::uint8_t* full, std::size_t n, int* error) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.run;
    const int held = job.pool.workers[worker.seat].buffer;
    if (held < 0 || full != buffer_of(job, held)) pool_stops("a writer hands over a buffer its worker does not hold");
    handing_over(job, worker.seat);
    lock_sleepers(job.sleepers);
    pool_hand_over(job.pool, worker.seat, n);
    wake_named(job);
    output_ready(job);
    const bool going = take_buffer(job, worker.seat);
    std::uint8_t* next = buffer_of(job, job.pool.workers[worker.seat].buffer);
    unlock_sleepers(job.sleepers);
    *error = going ? 0 : ECANCELED;
    return next;
}

// With the lock held: does the worker's part, started, with its first
// buffer in hand (the lock is let go meanwhile).
void do_part(Worker& worker) {
    Job& job = *worker.run;
    const long long part = job.pool.workers[worker.seat].part;
    if (!pool_running(job.pool)) {
        pool_end_part(job.pool, worker.seat, 0, PartEnd{0, false});
    } else {
        std::uint8_t* buffer = buffer_of(job, job.pool.workers[worker.seat].buffer);
        unlock_sleepers(job.sleepers);
        ByteSink sink{nullptr, &worker};
        sink.hand_over = hand_over;
        LogWriter writer = make_log_writer(sink, buffer, job.spec->buffer_bytes);
        const PartEnd end = job.spec->run_part(job.spec->context, worker.seat, part, writer);
        const std::size_t last = write_failed(writer) ? 0 : writer.used;
        if (last) handing_over(job, worker.seat);
        lock_sleepers(job.sleepers);
        pool_end_part(job.pool, worker.seat, last, end);
    }
    wake_named(job);
    output_ready(job);
}

// Answers whether a helper has waited for a processor longer than it ran
// since `since` (the last answer), once that span is long enough to judge,
// and moves `since` on then.
bool processors_taken(const PartsJob& spec, SysWaitMeter& meter, SysThreadTimes& since) {
    SysThreadTimes now;
    if (!spec.read_wait_meter(meter, now)) return false;
    const long long ran = now.ran - since.ran;
    const long long waited = now.waited - since.waited;
    if (ran + waited < kLookSpanNs) return false;
    const bool taken = waited > ran;
    since = now;
    return taken;
}

// A worker: claims parts and does them until none is left or the job is
// over. A helper (any but the calling thread) that waits for a processor
// longer than it runs leaves the rest to the others: every processor is
// taken (by other programs, say), and taking turns with them on a
// processor would only add switches and waits for its parts.
void* work(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.run;
    if (job.spec->prepare) job.spec->prepare(job.spec->context, worker.seat);
    bring_buffers(job, worker.seat);
    // From the first reading on: a new thread may wait for its first turn
    // on a processor for a while even where most are idle.
    SysWaitMeter meter{-1};
    SysThreadTimes since{0, 0};
    bool judged = worker.seat > 0;
    if (judged) sys_open_wait_meter(meter);
    if (judged && !job.spec->read_wait_meter(meter, since)) judged = false;
    long long done = 0;
    // The lock is held from a part's end to the next one's start.
    lock_sleepers(job.sleepers);
    if (worker.first) take_buffer(job, worker.seat);
    for (bool have = worker.first; have || claim_part(worker); have = false) {
        do_part(worker);
        if (judged && ++done % kPartsBetweenLooks == 0) {
            unlock_sleepers(job.sleepers);
            const bool taken = processors_taken(*job.spec, meter, since);
            lock_sleepers(job.sleepers);
            if (taken) break;
        }
    }
    unlock_sleepers(job.sleepers);
    sys_close_wait_meter(meter);
    return nullptr;
}

}  // namespace

PartsOutcome run_parts(const PartsJob& spec, PartsRun& run) {
    Job& job = run;
    job.spec = &spec;
    open_sleepers(job.sleepers);
    for (int k = 0; k < kMaxPoolStorages; ++k) job.workers[k] = Worker{&job, k, false, {}};
    // Where the writer thread cannot start, the workers write. Its seat is
    // the one behind the workers'.
    open_pool(job.pool, spec.part_count, spec.storage_count, spec.storage_count, false);
    if (spec.writer_thread) {
        open_pool(job.pool, spec.part_count, spec.worker_count, spec.storage_count, true);
        if (sys_start_thread(job.writer, write_pieces, &job, kThreadStackBytes) != 0) {
            open_pool(job.pool, spec.part_count, spec.storage_count, spec.storage_count, false);
        }
    }
    // The calling thread is the first worker, and claims the first part
    // before any other can claim one.
    lock_sleepers(job.sleepers);
    if (pool_claim_part(job.pool, 0) != PoolStep::go) pool_stops("the first part waits in a pool of its own");
    wake_named(job);
    unlock_sleepers(job.sleepers);
    job.workers[0].first = true;
    int started = 0;
    for (int k = 1; k < job.pool.worker_count; ++k) {
        if (sys_start_thread(job.workers[k].thread, work, &job.workers[k], kThreadStackBytes) != 0) break;
        ++started;
    }
    work(&job.workers[0]);
    for (int k = 1; k <= started; ++k) sys_join_thread(job.workers[k].thread);
    if (job.writer.running) sys_join_thread(job.writer);
    close_sleepers(job.sleepers);
    return PartsOutcome{job.pool.read_error, job.pool.write_error, job.pool.counted};
}

}  // namespace talvern
