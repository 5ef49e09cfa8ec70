// Cutting a log in a file into parts, and the parts' turns at the output.
//
// Converting threads (workers; the calling thread is the first) claim the
// parts in order, under the claims' own lock (a claim finds where its part
// ends), and convert each into output buffers taken from one pool that
// all of them share: a full buffer is handed over as a piece of its part,
// and the worker goes on in another buffer, or claims the next part.
// Pieces go out part by part in the parts' order: turn k (sys/turns.h) is
// part k's, and passes when its last piece is written. Where the output
// costs copying (a file, a pipe) a thread of its own writes the pieces, so
// that the copying never waits for a worker to come back from its own
// part; elsewhere whoever hands a piece over or ends a part writes what is
// ready then (one thread at a time). No worker waits for a turn.
// The writer thread takes a worker's place (a processor of its own): one
// worker fewer converts beside it, and no more than kWorkersBesideWriter,
// and the storage of the others is buffers of the pool. More converting
// threads would only wait for the copying or take turns with it on a
// processor, while a waiting thread takes long to come back here (a few
// hundred µs, more than a buffer's worth of output), which the buffers
// cover.
//
// The pool: free buffers go to the earliest part that asks for one; the
// part whose turn it is may take the last, any other part leaves one for
// it. A worker that found none it may take sleeps; the turn's part and the
// one behind it are woken as soon as they may take one, a later part when
// kRefill more are free, so that a wake-up buys it more than one buffer's
// work.
// Why the parts always make progress: the turn's part is either not claimed
// yet (then every earlier part is written, and every buffer and slot is
// free) or its worker holds at most the buffer it fills and the pieces it
// handed over, which are the next to go out; since no other part takes the
// last free buffer, one is free whenever the turn's part holds none, and
// the pieces it holds are written and come back. So the turn's part always
// moves, and the turn with it, also when a part's output fills many
// buffers. A worker waits otherwise only for the slot of the part it
// claims, which holds a part before its own.
#include "convert/parallel_conversion.h"

#include <cerrno>
#include <cstring>

#include "convert/conversion.h"
#include "convert/resume_point.h"
#include "filter/heading_capture.h"
#include "sys/threads.h"
#include "sys/turns.h"

namespace talvern {

bool can_convert_in_parts(const FileSource& file, std::size_t part_bytes) {
    return file.end - file.start > static_cast<long long>(part_bytes);
}

namespace {

// The workers' seats, and the writer's behind them.
static_assert(kMaxPartWorkers + 1 <= kMaxSeats, "each worker and the writer have a seat");

// A cut is a resume point; its two lines are looked for this far back.
constexpr std::size_t kLookBack = 2 * (kLongestResumeLine + 1) + 2;
// The search reads this much first (most cuts lie in the first read), and
// a whole block at a time after that.
constexpr std::size_t kSearchBytes = std::size_t{16} * 1024;
static_assert(kSearchBytes > kLookBack && kSearchBytes <= kPartReadBytes, "search reads must move on");
// A log with no cut this far behind the first part's nominal end is
// converted as one stream: it has few forum headings or none, and looking
// further would only read it twice.
constexpr long long kFirstSearchBytes = 4ll << 20;

// A helper looks at how long it waited for a processor after this many
// parts: a reading costs a system call.
constexpr long long kPartsBetweenLooks = 16;
// It judges only a span of at least this many ns, ran and waited: the
// system moves the times on at its clock's ticks (4 ms, say), so a shorter
// span may read as all wait, and a thread woken where another runs waits
// a tick or so before it moves to an idle processor, which is no sign of
// processors taken either.
constexpr long long kLookSpanNs = 20'000'000;

// Every worker's output buffers, in one pool.
constexpr int kPool = kPartBuffers * kMaxPartWorkers;
static_assert(kWorkersBesideWriter >= 1 && kWorkersBesideWriter < kMaxPartWorkers, "one storage is left to the pool");
// A worker that waited for a buffer is woken when this many more than the
// part's share are free.
constexpr int kRefill = 2;
static_assert(kPartBuffers >= 1 + kRefill, "a worker's own buffers cover what a waiter asks for");

// Parts whose output is not written yet each hold a buffer of the pool (or
// wait for their slot): no more than this many slots are ever in use.
constexpr int kSlots = kPool;

// Where a part ends. Each is found once, by the thread that claims the
// part, and is where the next part starts.
struct Cut {
    long long at;           // the byte behind a heading's LF, or where the input ends
    ConversionState state;  // the conversion's state at a cut
    int error;              // errno of a read that failed at `at`, or 0
    bool found;             // false: the part is the last
};

struct Claim {
    long long part;
    long long start;
    ConversionState state;  // at the start
    Cut end;
};

// How a part ended, for the parts behind it.
struct PartEnd {
    int read_error;  // errno of the read that ended it, or 0
    bool goes_on;    // read up to its cut: the next part continues it
};

// A part's output on its way: its pieces (buffers of the pool) in order,
// and whether its last piece has come.
struct Slot {
    long long part;  // -1: free
    int pieces[kPool];  // the buffers waiting, oldest first
    std::size_t bytes[kPool];
    int count;
    bool finished;
    PartEnd end;
};

struct Job;

// A worker while the job runs, or storage whose buffers are the pool's only.
struct Worker {
    PartWorker* storage;
    Job* job;
    int seat;
    int current;         // the buffer of the pool it converts into, or -1
    bool wants_buffer;   // asleep until buffers are free (under the turns' lock)
    long long part;      // the part it converts
    const Claim* first;  // a claim made for it before it started, or null
    SysThread thread;
};

// The claims are made one at a time under their own lock (claim_lock and
// the next_ fields), which is taken before the turns' lock and never while
// that one is held; everything else but the job's constants is read and
// changed under the turns' lock. Ordered by alignment.
struct Job {
    SysThread writer;
    SysLock claim_lock;
    Worker workers[kMaxPartWorkers];
    Turns turns;
    const Settings* settings;
    const ScanBuild* scan;
    long long part_bytes;
    long long next_part;
    long long next_start;
    long long last_part;  // the part that runs to the end, once claimed; -1 before
    FileSource file;
    ByteSink sink;
    ConversionState next_state;
    Slot slots[kSlots];
    int worker_count;
    int storage_count;    // workers and storage for the pool alone
    int free_count;
    int slot_waiters;     // workers waiting to claim into a slot
    int read_error;
    int write_error;
    int free_buffers[kPool];
    bool writing;         // a thread writes pieces now
    bool own_writer;      // the writer thread writes them all
    bool writer_asleep;   // at its seat, the one behind the workers'
};

// Buffer k of the pool is buffer k % kPartBuffers of storage k / kPartBuffers.
std::uint8_t* buffer_of(const Job& job, int buffer) {
    return job.workers[buffer / kPartBuffers].storage->output[buffer % kPartBuffers];
}

// Finds the first cut at or after `from`, reading from `from - kLookBack`
// on, up to `limit`. Where none comes before the end of the log or the
// limit, or the file turns out shorter, the part runs to the end (and meets
// the file's new end itself); a failed read ends the input where it failed.
Cut find_cut(std::uint8_t* block, const FileSource& file, long long from, long long limit) {
    long long window = from - static_cast<long long>(kLookBack);
    if (window < file.start) window = file.start;
    std::size_t read_bytes = kSearchBytes;
    for (;; read_bytes = kPartReadBytes) {
        const long long left = file.end - window;
        if (left <= 0 || window > limit) return Cut{file.end, {}, 0, false};
        const std::size_t want = left < static_cast<long long>(read_bytes) ? static_cast<std::size_t>(left) : read_bytes;
        const long got = file.read_at(file.context, block, want, window);
        if (got < 0) return Cut{window, {}, static_cast<int>(-got), false};
        const std::uint8_t* start = block;
        const std::uint8_t* end = start + got;
        // A forum heading's opening behind an LF; its cut lies behind its
        // own LF. Only cuts whose two lines lie whole in this window count:
        // the next window starts kLookBack before this one's end.
        const std::uint8_t* p = start + 1;
        while (p < end) {
            const auto* dash = static_cast<const std::uint8_t*>(
                std::memchr(p, kForumHeadingOpening[0], static_cast<std::size_t>(end - p)));
            if (!dash) break;
            p = dash + 1;
            if (dash[-1] != 0x0A || dash + 1 >= end || dash[1] != kForumHeadingOpening[1]) continue;
            const std::size_t room = static_cast<std::size_t>(end - dash);
            const auto* lf = static_cast<const std::uint8_t*>(
                std::memchr(dash, 0x0A, room < kLongestResumeLine + 1 ? room : kLongestResumeLine + 1));
            if (!lf) continue;
            const long long cut = window + (lf + 1 - start);
            if (cut < from) continue;
            // The line before: from the LF before it, or the log's start.
            const std::uint8_t* before = dash - 1;
            const std::uint8_t* limit = start + (dash - 1 - start > static_cast<long>(kLongestResumeLine)
                                                     ? dash - 1 - start - static_cast<long>(kLongestResumeLine)
                                                     : 0);
            while (before > limit && before[-1] != 0x0A) --before;
            const bool found_start = (before > start && before[-1] == 0x0A) || (before == start && window == file.start);
            Cut found{cut, {}, 0, true};
            if (found_start && is_resume_point(before, dash, lf, found.state)) return found;
        }
        if (static_cast<std::size_t>(got) < want || window + got >= file.end) return Cut{file.end, {}, 0, false};
        window += got - static_cast<long long>(kLookBack);
    }
}

// Takes the next part, and finds where it ends; answers false when the
// log is done or the parts were stopped.
bool claim_part(Worker& worker, Claim& claim) {
    Job& job = *worker.job;
    sys_lock(job.claim_lock);
    bool claimed = job.next_start < job.file.end;
    if (claimed) {
        claim.part = job.next_part++;
        claim.start = job.next_start;
        claim.state = job.next_state;
        const long long from = claim.start + job.part_bytes;
        claim.end = find_cut(worker.storage->block, job.file, from, claim.part == 0 ? from + kFirstSearchBytes : job.file.end);
        if (claim.end.at < claim.start) claim.end.at = claim.start;
        // Nothing is claimed behind the last part.
        job.next_start = claim.end.found ? claim.end.at : job.file.end;
        job.next_state = claim.end.state;
    }
    lock_turns(job.turns);
    if (claimed) {
        if (!claim.end.found || claim.end.at >= job.file.end) job.last_part = claim.part;
        // The slot's last part is written before this one's turn comes.
        Slot& slot = job.slots[claim.part % kSlots];
        ++job.slot_waiters;
        while (slot.part >= 0 && !job.turns.stopped) sleep_at(job.turns, worker.seat);
        --job.slot_waiters;
        slot = Slot{claim.part, {}, {}, 0, false, PartEnd{0, false}};
    }
    claimed = claimed && !job.turns.stopped;
    unlock_turns(job.turns);
    sys_unlock(job.claim_lock);
    return claimed;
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

// With the turns' lock held: how many free buffers a worker's part must
// leave to the others: the turn's part none, any other one.
int kept_back(const Job& job, const Worker& worker) { return worker.part == job.turns.turn ? 0 : 1; }

// With the turns' lock held: the worker of the earliest part that waits for
// a buffer, or null.
Worker* first_waiter(Job& job) {
    Worker* first = nullptr;
    for (int k = 0; k < job.worker_count; ++k) {
        Worker& worker = job.workers[k];
        if (worker.wants_buffer && (!first || worker.part < first->part)) first = &worker;
    }
    return first;
}

// With the turns' lock held: wakes the worker of the earliest part that
// waits for a buffer once it may take one; the part next to go out takes it
// at once, a later one when kRefill more are free.
void wake_for_buffers(Job& job) {
    Worker* first = first_waiter(job);
    if (!first) return;
    const int wanted = kept_back(job, *first) + (first->part <= job.turns.turn + 1 ? 1 : kRefill + 1);
    if (job.free_count >= wanted) {
        first->wants_buffer = false;
        wake_seat(job.turns, first->seat);
    }
}

// With the turns' lock held: a written (or unused) buffer goes back.
void give_back(Job& job, int buffer) {
    job.free_buffers[job.free_count++] = buffer;
    wake_for_buffers(job);
}

// The output buffers of storage k join the pool, resident first (and
// without the turns' lock), since another worker may take them at once.
void bring_buffers(Job& job, int storage) {
    for (std::uint8_t* buffer : job.workers[storage].storage->output) make_resident(buffer, kPartOutputBytes);
    lock_turns(job.turns);
    for (int k = 0; k < kPartBuffers; ++k) give_back(job, storage * kPartBuffers + k);
    unlock_turns(job.turns);
}

// With the turns' lock held: gives the worker a buffer of the pool to fill,
// sleeping until it may take one; answers false when the parts were
// stopped.
bool take_buffer(Worker& worker) {
    Job& job = *worker.job;
    for (;;) {
        if (job.turns.stopped) return false;
        const Worker* first = first_waiter(job);
        if (job.free_count > kept_back(job, worker) && (!first || first == &worker || first->part > worker.part)) break;
        worker.wants_buffer = true;
        sleep_at(job.turns, worker.seat);
    }
    worker.wants_buffer = false;
    worker.current = job.free_buffers[--job.free_count];
    // The next earliest may take one too.
    wake_for_buffers(job);
    return true;
}

// With the turns' lock held, once the parts were stopped: a buffer that the
// worker alone may fill until its conversion ends (its bytes go nowhere),
// since the one it handed over may have been written and taken by another
// worker meanwhile. A stop comes from the writing thread between two writes,
// and after it no buffer is written or taken, so of the pool's buffers (3
// per worker or more) at least 2 per worker are no other worker's: free, or
// a piece that will never go out.
int spare_buffer(Job& job) {
    if (job.free_count > 0) return job.free_buffers[--job.free_count];
    for (Slot& slot : job.slots) {
        if (slot.part >= 0 && slot.count > 0) return slot.pieces[--slot.count];
    }
    return -1;
}

// With the turns' lock held: the worker's buffer is handed over as a piece
// of its part.
void hand_piece(Worker& worker, std::size_t bytes) {
    Job& job = *worker.job;
    Slot& slot = job.slots[worker.part % kSlots];
    slot.pieces[slot.count] = worker.current;
    slot.bytes[slot.count] = bytes;
    ++slot.count;
    worker.current = -1;
}

// With the turns' lock held: writes the pieces in their turns, and applies
// how each part ended (a part behind one that ended the input is dropped),
// as long as the next piece is there. One thread writes at a time.
void write_ready(Job& job) {
    if (job.writing) return;
    job.writing = true;
    for (;;) {
        const long long turn = job.turns.turn;
        if (job.turns.stopped || (job.last_part >= 0 && turn > job.last_part)) break;
        Slot& slot = job.slots[turn % kSlots];
        if (slot.part == turn && slot.count > 0) {
            const int buffer = slot.pieces[0];
            const std::size_t bytes = slot.bytes[0];
            unlock_turns(job.turns);
            const long written = job.sink.write(job.sink.context, buffer_of(job, buffer), bytes);
            lock_turns(job.turns);
            --slot.count;
            for (int k = 0; k < slot.count; ++k) {
                slot.pieces[k] = slot.pieces[k + 1];
                slot.bytes[k] = slot.bytes[k + 1];
            }
            give_back(job, buffer);
            if (written < 0) {
                job.write_error = static_cast<int>(-written);
                stop_turns(job.turns);
            }
        } else if (slot.part == turn && slot.finished) {
            if (slot.end.read_error) job.read_error = slot.end.read_error;
            if (!slot.end.goes_on) stop_turns(job.turns);
            slot.part = -1;
            // A worker may wait to claim into this slot.
            for (int k = 0; k < job.turns.seats && job.slot_waiters > 0; ++k) wake_seat(job.turns, k);
            pass_turn(job.turns);
            // The new turn's part may take the last free buffer.
            wake_for_buffers(job);
        } else {
            break;
        }
    }
    job.writing = false;
}

// With the turns' lock held: the output may take what is ready, from the
// writer thread or from this one.
void output_ready(Job& job) {
    if (!job.own_writer) {
        write_ready(job);
        return;
    }
    const Slot& slot = job.slots[job.turns.turn % kSlots];
    if (job.writer_asleep && slot.part == job.turns.turn && (slot.count > 0 || slot.finished)) {
        job.writer_asleep = false;
        wake_seat(job.turns, job.worker_count);
    }
}

// The writer thread: brings the buffers of the storage no worker has to
// the pool, writes what is ready, and sleeps until more is, until the last
// part is written or the parts were stopped.
void* write_pieces(void* context) {
    Job& job = *static_cast<Job*>(context);
    for (int k = job.worker_count; k < job.storage_count; ++k) bring_buffers(job, k);
    lock_turns(job.turns);
    for (;;) {
        write_ready(job);
        if (job.turns.stopped || (job.last_part >= 0 && job.turns.turn > job.last_part)) break;
        job.writer_asleep = true;
        sleep_at(job.turns, job.worker_count);
        job.writer_asleep = false;
    }
    unlock_turns(job.turns);
    return nullptr;
}

// The workers' writers hand their full buffers over here.
std::uint8_t* hand_over(void* context, std::uint8_t* full, std::size_t n, int* error) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    lock_turns(job.turns);
    // A dropped part's conversion ends here, as after a failed write; only
    // the job's own errors are reported.
    bool going = !job.turns.stopped;
    if (going) {
        hand_piece(worker, n);
        output_ready(job);
        going = take_buffer(worker);
        if (!going) worker.current = spare_buffer(job);
    }
    unlock_turns(job.turns);
    *error = going ? 0 : ECANCELED;
    return worker.current >= 0 ? buffer_of(job, worker.current) : full;
}

void convert_part(Worker& worker, const Claim& claim) {
    Job& job = *worker.job;
    PartWorker& storage = *worker.storage;
    worker.part = claim.part;
    lock_turns(job.turns);
    const bool going = take_buffer(worker);
    unlock_turns(job.turns);
    if (going) {
        PartSource source{&job.file, claim.start, claim.end.at, claim.end.error, false};
        LogReader reader = make_log_reader(ByteSource{read_part, &source}, storage.block, kPartReadBytes);
        reader.scan = job.scan;
        ByteSink sink{nullptr, &worker};
        sink.hand_over = hand_over;
        LogWriter writer = make_log_writer(sink, buffer_of(job, worker.current), kPartOutputBytes);
        convert_lines(*job.settings, claim.state, reader, writer);
        // The next part goes on from here only when this one read up to its
        // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
        lock_turns(job.turns);
        Slot& slot = job.slots[claim.part % kSlots];
        if (worker.current >= 0 && writer.used > 0 && !write_failed(writer)) hand_piece(worker, writer.used);
        slot.end = PartEnd{reader.read_error, claim.end.found && source.reached_end && reader.end == InputEnd::end_of_data};
    } else {
        lock_turns(job.turns);
    }
    if (worker.current >= 0) give_back(job, worker.current);
    worker.current = -1;
    job.slots[claim.part % kSlots].finished = true;
    output_ready(job);
    unlock_turns(job.turns);
}

// Answers whether a helper has waited for a processor longer than it ran
// since `since` (the last answer), once that span is long enough to judge,
// and moves `since` on then.
bool processors_taken(SysWaitMeter& meter, SysThreadTimes& since) {
    SysThreadTimes now;
    if (!sys_read_wait_meter(meter, now)) return false;
    const long long ran = now.ran - since.ran;
    const long long waited = now.waited - since.waited;
    if (ran + waited < kLookSpanNs) return false;
    const bool taken = waited > ran;
    since = now;
    return taken;
}

// A worker: claims parts and converts them until none is left or the
// parts were stopped. A helper (any but the calling thread) that waits
// for a processor longer than it runs leaves the rest to the others: every
// processor is taken (by other programs, say), and taking turns with them
// on a processor would only add switches and waits for its parts.
void* work(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    // Resident however large the parts.
    make_resident(worker.storage->block, kPartReadBytes);
    bring_buffers(job, worker.seat);
    // From the first reading on: a new thread may wait for its first turn
    // on a processor for a while even where most are idle.
    SysWaitMeter meter{-1};
    SysThreadTimes since{0, 0};
    if (worker.seat > 0) sys_open_wait_meter(meter);
    if (!sys_read_wait_meter(meter, since)) sys_close_wait_meter(meter);
    Claim claim;
    if (worker.first) claim = *worker.first;
    long long done = 0;
    for (bool have = worker.first != nullptr; have || claim_part(worker, claim); have = false) {
        convert_part(worker, claim);
        if (++done % kPartsBetweenLooks == 0 && processors_taken(meter, since)) break;
    }
    sys_close_wait_meter(meter);
    return nullptr;
}

// A log that is one part: converted as a stream, through the writer
// thread where there is one.
void convert_one_part(Job& job, const InParts& parts, const Claim& claim, LogReader& reader, LogWriter& writer) {
    PartSource source{&job.file, claim.start, claim.end.at, claim.end.error, false};
    PartWorker& storage = parts.workers[0];
    LogReader part_reader = make_log_reader(ByteSource{read_part, &source}, storage.block, kPartReadBytes);
    part_reader.scan = reader.scan;
    LogWriter part_writer = writer;
    if (parts.writer_thread) {
        std::uint8_t* buffer = nullptr;
        const ByteSink sink = output_thread_sink(*parts.writer_thread, writer.sink, &buffer);
        part_writer = make_log_writer(sink, buffer, kOutputBlockBytes);
    }
    convert_log_from(*job.settings, claim.state, part_reader, part_writer);
    reader.read_error = part_reader.read_error;
    writer.write_error = part_writer.write_error;
}

}  // namespace

void convert_in_parts(const Settings& settings, const InParts& parts, LogReader& reader, LogWriter& writer) {
    Job job;
    job.settings = &settings;
    job.scan = reader.scan;
    job.file = parts.file;
    job.part_bytes = static_cast<long long>(parts.part_bytes ? parts.part_bytes : 1);
    job.sink = writer.sink;
    sys_make_lock(job.claim_lock);
    job.next_part = 0;
    job.next_start = parts.file.start;
    job.next_state = ConversionState{};
    const int storage = parts.worker_count < kMaxPartWorkers ? parts.worker_count : kMaxPartWorkers;
    job.storage_count = storage;
    job.worker_count = storage;
    open_turns(job.turns, storage + 1);
    for (Slot& slot : job.slots) slot.part = -1;
    for (Worker& worker : job.workers) worker.job = nullptr;
    for (int k = 0; k < storage; ++k) job.workers[k] = Worker{&parts.workers[k], &job, k, -1, false, -1, nullptr, {}};
    job.free_count = 0;  // each worker brings its own buffers
    job.last_part = -1;
    job.writing = false;
    job.own_writer = false;
    job.writer_asleep = false;
    job.slot_waiters = 0;
    job.read_error = 0;
    job.write_error = 0;
    // The first part is claimed here: a log that is one part needs no
    // workers.
    Claim first;
    const bool claimed = claim_part(job.workers[0], first);
    if (claimed && first.end.found) {
        // Where the writer thread cannot start, the workers write. Its seat
        // is the one behind the workers'.
        if (parts.writer_thread) {
            job.worker_count = part_workers_beside_writer(storage);
            job.own_writer = sys_start_thread(job.writer, write_pieces, &job, kThreadStackBytes) == 0;
            if (!job.own_writer) job.worker_count = storage;
        }
        // The calling thread is the first worker.
        job.workers[0].first = &first;
        int started = 0;
        for (int k = 1; k < job.worker_count; ++k) {
            if (sys_start_thread(job.workers[k].thread, work, &job.workers[k], kThreadStackBytes) != 0) break;
            ++started;
        }
        work(&job.workers[0]);
        for (int k = 1; k <= started; ++k) sys_join_thread(job.workers[k].thread);
        if (job.own_writer) sys_join_thread(job.writer);
        reader.read_error = job.read_error;
        writer.write_error = job.write_error;
    } else if (claimed) {
        convert_one_part(job, parts, first, reader, writer);
    }
    close_turns(job.turns);
    sys_free_lock(job.claim_lock);
    reader.end = reader.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
}

}  // namespace talvern
