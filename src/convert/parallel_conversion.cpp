// The threads of a conversion in parts, around the pool (part_pool.h).
//
// Workers (the calling thread is the first) claim the parts in order under
// the claims' lock, and convert each into buffers of the pool: a full
// buffer is handed over as a piece of its part. Where the output costs
// copying (a file, a pipe) a thread of its own writes the pieces, so that
// the copying never waits for a worker to come back from its own part;
// elsewhere whoever hands a piece over or ends a part writes what is ready
// then. The writer thread takes a worker's place (a processor of its own):
// fewer convert beside it, and the storage of the others is buffers of the
// pool. More converting threads would only wait for the copying or take
// turns with it on a processor, while a thread that waited takes long to
// run again (a few hundred µs, more than a buffer's worth of output), which
// the buffers cover.
//
// Every step of the pool is taken under the sleepers' lock, and wakes only
// the seats it names; a thread that cannot go on sleeps at its own seat.
// The claims' lock is taken before that one and never while it is held;
// nothing is read or written with the sleepers' lock held.
#include "convert/parallel_conversion.h"

#include <cerrno>

#include "convert/conversion.h"
#include "sys/sleepers.h"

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

struct Job;

struct Worker {
    Job* job;
    int seat;
    const Claim* first;  // a part started for it before it ran, or null
    SysThread thread;
};

struct Job {
    Sleepers sleepers;  // its lock guards `pool`
    SysLock claim_lock;  // guards `claims`
    PartPool pool;
    Claims claims;
    Worker workers[kMaxPartWorkers];
    SysThread writer;
    const InParts* parts;
    const Settings* settings;
    const ScanBuild* scan;
    ByteSink sink;
};

std::uint8_t* buffer_of(const Job& job, int buffer) {
    return job.parts->workers[buffer / kPartBuffers].output[buffer % kPartBuffers];
}

// With the lock held, after a step of the pool: the seats it lets go on are
// woken.
void wake_named(Job& job) {
    if (job.parts->watch) job.parts->watch(job.parts->watch_context, job.pool);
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
    for (std::uint8_t* buffer : job.parts->workers[storage].output) make_resident(buffer, kPartOutputBytes);
    lock_sleepers(job.sleepers);
    pool_bring(job.pool, storage);
    wake_named(job);
    unlock_sleepers(job.sleepers);
}

// With the lock held: writes the pieces that are ready, one at a time;
// nothing where another thread writes now (it goes on with these).
void write_ready(Job& job) {
    Piece piece{-1, 0};
    while (pool_next_write(job.pool, piece) == PoolWrite::piece) {
        wake_named(job);
        unlock_sleepers(job.sleepers);
        const long written = job.sink.write(job.sink.context, buffer_of(job, piece.buffer), piece.bytes);
        lock_sleepers(job.sleepers);
        pool_written(job.pool, written < 0 ? static_cast<int>(-written) : 0);
        wake_named(job);
    }
    wake_named(job);
}

// The writer thread: brings the buffers of the storage no worker has to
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

// Takes the next part and finds where it ends, unless the job is over;
// answers false when there is nothing (more) for the worker to convert.
bool claim_part(Worker& worker, Claim& claim) {
    Job& job = *worker.job;
    sys_lock(job.claim_lock);
    lock_sleepers(job.sleepers);
    const bool running = pool_running(job.pool);
    unlock_sleepers(job.sleepers);
    const bool claimed = running && parts_left(job.claims);
    if (claimed) claim = claim_next(job.claims, job.parts->workers[worker.seat].block);
    bool go = false;
    if (claimed) {
        const bool last = is_last_part(job.claims, claim);
        lock_sleepers(job.sleepers);
        go = until_not_waiting(job, worker.seat, [&] {
                 return pool_start_part(job.pool, worker.seat, claim.part, last);
             }) == PoolStep::go;
        unlock_sleepers(job.sleepers);
    }
    sys_unlock(job.claim_lock);
    return go;
}

// The bytes of a part, from `position` to `end`, where a read fails with
// `error_at_end` when that is set.
struct PartSource {
    const FileSource* file;
    long long position;
    long long end;
    int error_at_end;
    bool reached_end;  // read up to `end`
};

long read_part(void* context, std::uint8_t* into, std::size_t capacity) {
    auto& source = *static_cast<PartSource*>(context);
    const long long left = source.end - source.position;
    if (left <= 0) {
        if (source.error_at_end) return -source.error_at_end;
        source.reached_end = true;
        return 0;
    }
    const std::size_t n = static_cast<long long>(capacity) > left ? static_cast<std::size_t>(left) : capacity;
    const long got = source.file->read_at(source.file->context, into, n, source.position);
    if (got > 0) source.position += got;
    return got;
}

// With the lock held: a buffer for the worker to fill; false once the job
// is over (the buffer is the worker's alone then, its bytes go nowhere).
bool take_buffer(Job& job, int seat) {
    return until_not_waiting(job, seat, [&] { return pool_take(job.pool, seat); }) == PoolStep::go;
}

// The workers' writers hand their full buffers over here. A dropped part's
// conversion ends here, as after a failed write; only the job's own errors
// are reported.
std::uint8_t* hand_over(void* context, std::uint8_t* full, std::size_t n, int* error) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    lock_sleepers(job.sleepers);
    const int held = job.pool.workers[worker.seat].buffer;
    if (held < 0 || full != buffer_of(job, held)) pool_stops("a writer hands over a buffer its worker does not hold");
    pool_hand_over(job.pool, worker.seat, n);
    wake_named(job);
    output_ready(job);
    const bool going = take_buffer(job, worker.seat);
    std::uint8_t* next = buffer_of(job, job.pool.workers[worker.seat].buffer);
    unlock_sleepers(job.sleepers);
    *error = going ? 0 : ECANCELED;
    return next;
}

void convert_part(Worker& worker, const Claim& claim) {
    Job& job = *worker.job;
    PartWorker& storage = job.parts->workers[worker.seat];
    lock_sleepers(job.sleepers);
    const bool going = take_buffer(job, worker.seat);
    if (!going) {
        pool_end_part(job.pool, worker.seat, 0, PartEnd{0, false});
    } else {
        std::uint8_t* buffer = buffer_of(job, job.pool.workers[worker.seat].buffer);
        unlock_sleepers(job.sleepers);
        PartSource source{&job.parts->file, claim.start, claim.end.at, claim.end.error, false};
        LogReader reader = make_log_reader(ByteSource{read_part, &source}, storage.block, kPartReadBytes);
        reader.scan = job.scan;
        ByteSink sink{nullptr, &worker};
        sink.hand_over = hand_over;
        LogWriter writer = make_log_writer(sink, buffer, kPartOutputBytes);
        const long long frames = convert_lines(*job.settings, claim.state, reader, writer);
        // The next part goes on from here only when this one read up to its
        // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
        const bool goes_on = claim.end.found && source.reached_end && reader.end == InputEnd::end_of_data;
        const PartEnd end{reader.read_error, goes_on, frames};
        lock_sleepers(job.sleepers);
        pool_end_part(job.pool, worker.seat, write_failed(writer) ? 0 : writer.used, end);
    }
    wake_named(job);
    output_ready(job);
    unlock_sleepers(job.sleepers);
}

// Answers whether a helper has waited for a processor longer than it ran
// since `since` (the last answer), once that span is long enough to judge,
// and moves `since` on then.
bool processors_taken(const InParts& parts, SysWaitMeter& meter, SysThreadTimes& since) {
    SysThreadTimes now;
    if (!parts.read_wait_meter(meter, now)) return false;
    const long long ran = now.ran - since.ran;
    const long long waited = now.waited - since.waited;
    if (ran + waited < kLookSpanNs) return false;
    const bool taken = waited > ran;
    since = now;
    return taken;
}

// A worker: claims parts and converts them until none is left or the job
// is over. A helper (any but the calling thread) that waits for a
// processor longer than it runs leaves the rest to the others: every
// processor is taken (by other programs, say), and taking turns with them
// on a processor would only add switches and waits for its parts.
void* work(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    // Resident however large the parts.
    make_resident(job.parts->workers[worker.seat].block, kPartReadBytes);
    bring_buffers(job, worker.seat);
    // From the first reading on: a new thread may wait for its first turn
    // on a processor for a while even where most are idle.
    SysWaitMeter meter{-1};
    SysThreadTimes since{0, 0};
    bool judged = worker.seat > 0;
    if (judged) sys_open_wait_meter(meter);
    if (judged && !job.parts->read_wait_meter(meter, since)) judged = false;
    Claim claim;
    if (worker.first) claim = *worker.first;
    long long done = 0;
    for (bool have = worker.first != nullptr; have || claim_part(worker, claim); have = false) {
        convert_part(worker, claim);
        if (judged && ++done % kPartsBetweenLooks == 0 && processors_taken(*job.parts, meter, since)) break;
    }
    sys_close_wait_meter(meter);
    return nullptr;
}

// A log that is one part: converted as a stream, through the writer
// thread where there is one.
long long convert_one_part(const Job& job, const Claim& claim, LogReader& reader, LogWriter& writer) {
    const InParts& parts = *job.parts;
    PartSource source{&parts.file, claim.start, claim.end.at, claim.end.error, false};
    LogReader part_reader = make_log_reader(ByteSource{read_part, &source}, parts.workers[0].block, kPartReadBytes);
    part_reader.scan = reader.scan;
    LogWriter part_writer = writer;
    if (parts.writer_thread) {
        std::uint8_t* buffer = nullptr;
        const ByteSink sink = output_thread_sink(*parts.writer_thread, writer.sink, &buffer);
        part_writer = make_log_writer(sink, buffer, kOutputBlockBytes);
    }
    const long long frames = convert_log_from(*job.settings, claim.state, part_reader, part_writer);
    reader.read_error = part_reader.read_error;
    writer.write_error = part_writer.write_error;
    return frames;
}

}  // namespace

long long convert_in_parts(const Settings& settings, const InParts& parts, LogReader& reader, LogWriter& writer) {
    Job job;
    job.parts = &parts;
    job.settings = &settings;
    job.scan = reader.scan;
    job.sink = writer.sink;
    job.claims = make_claims(parts.file, parts.part_bytes);
    const int storage = parts.worker_count < kMaxPartWorkers ? parts.worker_count : kMaxPartWorkers;
    // The first part is claimed here: a log that is one part needs no
    // threads.
    Claim first;
    if (!parts_left(job.claims)) {
        reader.end = InputEnd::end_of_data;
        return 0;
    }
    first = claim_next(job.claims, parts.workers[0].block);
    if (!first.end.found) {
        const long long frames = convert_one_part(job, first, reader, writer);
        reader.end = reader.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
        return frames;
    }
    open_sleepers(job.sleepers);
    sys_make_lock(job.claim_lock);
    for (int k = 0; k < kMaxPartWorkers; ++k) job.workers[k] = Worker{&job, k, nullptr, {}};
    // Where the writer thread cannot start, the workers write. Its seat is
    // the one behind the workers'.
    open_pool(job.pool, storage, storage, false);
    if (parts.writer_thread) {
        open_pool(job.pool, parts.workers_beside_writer, storage, true);
        if (sys_start_thread(job.writer, write_pieces, &job, kThreadStackBytes) != 0) {
            open_pool(job.pool, storage, storage, false);
        }
    }
    // The calling thread is the first worker, and starts the first part
    // before any other can start one; a helper that cannot start leaves its
    // parts to the others.
    lock_sleepers(job.sleepers);
    if (pool_start_part(job.pool, 0, first.part, is_last_part(job.claims, first)) != PoolStep::go) {
        pool_stops("the first part waits in a pool of its own");
    }
    wake_named(job);
    unlock_sleepers(job.sleepers);
    job.workers[0].first = &first;
    int started = 0;
    for (int k = 1; k < job.pool.worker_count; ++k) {
        if (sys_start_thread(job.workers[k].thread, work, &job.workers[k], kThreadStackBytes) != 0) break;
        ++started;
    }
    work(&job.workers[0]);
    for (int k = 1; k <= started; ++k) sys_join_thread(job.workers[k].thread);
    if (job.writer.running) sys_join_thread(job.writer);
    reader.read_error = job.pool.read_error;
    writer.write_error = job.pool.write_error;
    sys_free_lock(job.claim_lock);
    close_sleepers(job.sleepers);
    reader.end = reader.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
    return job.pool.frames;
}

}  // namespace talvern
