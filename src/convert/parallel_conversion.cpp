// Cutting a log in a file into parts, and the parts' turns at the output.
//
// Converting threads (workers; the calling thread is the first) claim the
// parts in order, under the claims' own lock (a claim finds where its part
// ends), and convert each into their ring of output buffers: a full buffer
// is handed over as a piece of its part, and the worker goes on in the next
// buffer, or claims the next part. Pieces go out part by part in
// the parts' order: turn k (sys/turns.h) is part k's, and passes when its
// last piece is written. Whoever hands a piece over or ends a part writes
// what is ready then (write_ready, one worker at a time, each piece in its
// turn); no worker waits for a turn.
// A worker whose next buffer still waits sleeps until its whole ring is
// written, and is woken once then: one wake-up per ring, not per piece.
// Why the parts always make progress: a worker waits only for its ring's
// pieces, which belong to its own part or to parts before it, or for the
// slot of the part it claims, which holds a part before its own; the part
// whose turn it is is either not claimed yet (then every earlier part is
// written, so every buffer and slot is free) or has a worker whose pieces
// of earlier parts are written and whose pieces of that same part went out
// when they were handed over, in its turn. So the turn's part always moves,
// and the turn with it, also when a part's output fills many buffers.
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

static_assert(kMaxPartWorkers <= kMaxSeats, "each worker has a seat");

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

// Parts whose output is not written yet each hold one of the workers'
// buffers (or wait for their slot): no more than this many slots are ever
// in use.
constexpr int kSlots = kPartBuffers * kMaxPartWorkers;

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

// A part's output on its way: its pieces (buffers) in order, and whether
// its last piece has come.
struct Slot {
    long long part;  // -1: free
    int worker;
    int pieces[kPartBuffers];  // the buffers waiting, oldest first
    std::size_t bytes[kPartBuffers];
    int count;
    bool finished;
    PartEnd end;
};

struct Job;

// A worker while the job runs.
struct Worker {
    PartWorker* storage;
    Job* job;
    int seat;
    int current;         // the buffer it converts into
    bool waiting[kPartBuffers];  // handed over, not written yet (under the turns' lock)
    int pieces_out;      // how many of them
    bool refilling;      // asleep until none waits (under the turns' lock)
    long long part;      // the part it converts
    const Claim* first;  // a claim made for it before it started, or null
    SysThread thread;
};

struct Job {
    const Settings* settings;
    const ScanBuild* scan;
    FileSource file;
    long long part_bytes;
    ByteSink sink;
    // Claims, one at a time, under their own lock, which is taken before
    // the turns' lock and never while that one is held.
    SysLock claim_lock;
    long long next_part;
    long long next_start;
    ConversionState next_state;
    // Under the turns' lock: the slots, the workers' `waiting`, the rest.
    Turns turns;
    Slot slots[kSlots];
    Worker workers[kMaxPartWorkers];
    long long last_part;  // the part that runs to the end, once claimed; -1 before
    bool writing;         // a worker writes pieces now
    int slot_waiters;     // workers waiting to claim into a slot
    int read_error;
    int write_error;
};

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
        slot = Slot{claim.part, worker.seat, {}, {}, 0, false, PartEnd{0, false}};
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

// With the turns' lock held: a piece of the worker's part is handed over,
// and the worker goes on in its next buffer.
void hand_piece(Worker& worker, std::size_t bytes) {
    Job& job = *worker.job;
    Slot& slot = job.slots[worker.part % kSlots];
    slot.pieces[slot.count] = worker.current;
    slot.bytes[slot.count] = bytes;
    ++slot.count;
    worker.waiting[worker.current] = true;
    ++worker.pieces_out;
    worker.current = (worker.current + 1) % kPartBuffers;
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
            Worker& owner = job.workers[slot.worker];
            unlock_turns(job.turns);
            const long written = job.sink.write(job.sink.context, owner.storage->output[buffer], bytes);
            lock_turns(job.turns);
            --slot.count;
            for (int k = 0; k < slot.count; ++k) {
                slot.pieces[k] = slot.pieces[k + 1];
                slot.bytes[k] = slot.bytes[k + 1];
            }
            owner.waiting[buffer] = false;
            // A worker that ran out of buffers is woken once, when its whole
            // ring is free: one wake-up per ring, not per piece.
            if (--owner.pieces_out == 0 && owner.refilling) wake_seat(job.turns, owner.seat);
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
        } else {
            break;
        }
    }
    job.writing = false;
}

// With the turns' lock held: where the worker's next buffer still waits,
// sleeps until its whole ring is written; answers false when the parts were
// stopped.
bool wait_for_buffer(Worker& worker) {
    Job& job = *worker.job;
    if (worker.waiting[worker.current]) {
        worker.refilling = true;
        while (worker.pieces_out > 0 && !job.turns.stopped) sleep_at(job.turns, worker.seat);
        worker.refilling = false;
    }
    return !job.turns.stopped;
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
        write_ready(job);
        going = wait_for_buffer(worker);
    }
    unlock_turns(job.turns);
    *error = going ? 0 : ECANCELED;
    return going ? worker.storage->output[worker.current] : full;
}

void convert_part(Worker& worker, const Claim& claim) {
    Job& job = *worker.job;
    PartWorker& storage = *worker.storage;
    PartSource source{&job.file, claim.start, claim.end.at, claim.end.error, false};
    LogReader reader = make_log_reader(ByteSource{read_part, &source}, storage.block, kPartReadBytes);
    reader.scan = job.scan;
    ByteSink sink{nullptr, &worker};
    sink.hand_over = hand_over;
    LogWriter writer = make_log_writer(sink, storage.output[worker.current], kPartOutputBytes);
    worker.part = claim.part;
    convert_lines(*job.settings, claim.state, reader, writer);
    // The next part goes on from here only when this one read up to its
    // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
    lock_turns(job.turns);
    Slot& slot = job.slots[claim.part % kSlots];
    if (writer.used > 0 && !write_failed(writer)) hand_piece(worker, writer.used);
    slot.end = PartEnd{reader.read_error, claim.end.found && source.reached_end && reader.end == InputEnd::end_of_data};
    slot.finished = true;
    write_ready(job);
    unlock_turns(job.turns);
}

// A worker: claims parts and converts them until none is left or the
// parts were stopped.
void* work(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    make_resident(worker.storage->block, kPartReadBytes);  // however large the parts
    for (std::uint8_t* buffer : worker.storage->output) make_resident(buffer, kPartOutputBytes);
    Claim claim;
    if (worker.first) claim = *worker.first;
    for (bool have = worker.first != nullptr;; have = false) {
        lock_turns(job.turns);
        const bool going = wait_for_buffer(worker);
        unlock_turns(job.turns);
        if (!going || (!have && !claim_part(worker, claim))) return nullptr;
        convert_part(worker, claim);
    }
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
    const int count = parts.worker_count < kMaxPartWorkers ? parts.worker_count : kMaxPartWorkers;
    open_turns(job.turns, count);
    for (Slot& slot : job.slots) slot.part = -1;
    for (Worker& worker : job.workers) worker.job = nullptr;
    job.last_part = -1;
    job.writing = false;
    job.slot_waiters = 0;
    job.read_error = 0;
    job.write_error = 0;
    for (int k = 0; k < count; ++k) job.workers[k] = Worker{&parts.workers[k], &job, k, 0, {}, 0, false, -1, nullptr, {}};
    // The first part is claimed here: a log that is one part needs no
    // workers.
    Claim first;
    const bool claimed = claim_part(job.workers[0], first);
    if (claimed && first.end.found) {
        // The calling thread is the first worker.
        job.workers[0].first = &first;
        int started = 0;
        for (int k = 1; k < count; ++k) {
            if (sys_start_thread(job.workers[k].thread, work, &job.workers[k], kThreadStackBytes) != 0) break;
            ++started;
        }
        work(&job.workers[0]);
        for (int k = 1; k <= started; ++k) sys_join_thread(job.workers[k].thread);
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
