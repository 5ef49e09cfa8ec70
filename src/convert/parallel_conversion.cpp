// Cutting a log in a file into parts, and the parts' turns at the output.
#include "convert/parallel_conversion.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "convert/conversion.h"
#include "convert/resume_point.h"

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#endif

namespace talvern {

bool can_convert_in_parts(const FileSource& file, std::size_t part_bytes) {
    return file.end - file.start > static_cast<long long>(part_bytes);
}

#ifndef _WIN32

namespace {

// A cut is a resume point; its two lines are looked for this far back.
constexpr std::size_t kLookBack = 2 * (kLongestResumeLine + 1) + 2;
// The search reads this much at a time: most cuts lie in the first read.
constexpr std::size_t kSearchBytes = std::size_t{16} * 1024;
static_assert(kSearchBytes > kLookBack && kSearchBytes <= kPartReadBytes, "search reads must move on");

constexpr int kYields = 5000;  // a few milliseconds of watching

// Where a part ends. Each is found once, by the thread that claims the
// part, and is where the next part starts.
struct Cut {
    long long at;           // the byte behind a heading's LF, or where the input ends
    ConversionState state;  // the conversion's state at a cut
    int error;              // errno of a read that failed at `at`, or 0
    bool found;             // false: the part is the last
};

struct Job {
    const Settings* settings;
    FileSource file;
    long long part_bytes;
    ByteSink sink;
    // One claim at a time.
    pthread_mutex_t claim_lock;
    long long next_part;         // under claim_lock
    long long next_start;        // under claim_lock
    ConversionState next_state;  // under claim_lock
    pthread_mutex_t lock;
    pthread_cond_t turn_changed;
    std::atomic<long long> turn;  // the part whose output goes out next; changed under `lock`
    bool stopped;                 // under lock: the input ended inside a part, or a write failed
    int read_error;               // under lock
    int write_error;              // under lock
};

struct Claim {
    long long part;
    long long start;
    ConversionState state;  // at the start
    Cut end;
};

// Finds the first cut at or after `from`, reading from `from - kLookBack`
// on. Where none comes before the end of the log, or the file turns out
// shorter, the part runs to the end (and meets the file's new end itself);
// a failed read ends the input where it failed.
Cut find_cut(PartWorker& worker, const FileSource& file, long long from) {
    long long window = from - static_cast<long long>(kLookBack);
    if (window < file.start) window = file.start;
    for (;;) {
        const long long left = file.end - window;
        if (left <= 0) return Cut{file.end, {}, 0, false};
        const std::size_t want = left < static_cast<long long>(kSearchBytes) ? static_cast<std::size_t>(left) : kSearchBytes;
        const long got = file.read_at(file.context, worker.block, want, window);
        if (got < 0) return Cut{window, {}, static_cast<int>(-got), false};
        const std::uint8_t* start = worker.block;
        const std::uint8_t* end = start + got;
        // A heading opens with "- " behind an LF; its cut lies behind its
        // own LF. Only cuts whose two lines lie whole in this window count:
        // the next window starts kLookBack before this one's end.
        const std::uint8_t* p = start + 1;
        while (p < end) {
            const auto* dash = static_cast<const std::uint8_t*>(std::memchr(p, '-', static_cast<std::size_t>(end - p)));
            if (!dash) break;
            p = dash + 1;
            if (dash[-1] != 0x0A || dash + 1 >= end || dash[1] != ' ') continue;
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
bool claim_part(PartWorker& worker, Job& job, Claim& claim) {
    pthread_mutex_lock(&job.claim_lock);
    pthread_mutex_lock(&job.lock);
    const bool stopped = job.stopped;
    pthread_mutex_unlock(&job.lock);
    const bool claimed = !stopped && job.next_start < job.file.end;
    if (claimed) {
        claim.part = job.next_part++;
        claim.start = job.next_start;
        claim.state = job.next_state;
        claim.end = find_cut(worker, job.file, claim.start + job.part_bytes);
        if (claim.end.at < claim.start) claim.end.at = claim.start;
        // Nothing is claimed behind the last part.
        job.next_start = claim.end.found ? claim.end.at : job.file.end;
        job.next_state = claim.end.state;
    }
    pthread_mutex_unlock(&job.claim_lock);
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

// Waits, with the lock held, until it is the part's turn or the parts
// were stopped. The turn passes every few dozen microseconds: a thread
// watches for it a while, yielding its processor, before it sleeps, since
// waking a sleeper takes longer than that.
void wait_for_turn(Job& job, long long part) {
    if (job.turn.load(std::memory_order_relaxed) != part && !job.stopped) {
        pthread_mutex_unlock(&job.lock);
        for (int k = 0; k < kYields && job.turn.load(std::memory_order_acquire) != part; ++k) sched_yield();
        pthread_mutex_lock(&job.lock);
    }
    while (job.turn.load(std::memory_order_relaxed) != part && !job.stopped)
        pthread_cond_wait(&job.turn_changed, &job.lock);
}

// Each part's output goes out when its turn has come; a part behind one
// that ended the input, or behind a failed write, is dropped.
int write_in_turn(void* context, const std::uint8_t* bytes, std::size_t n) {
    PartWorker& worker = *static_cast<PartWorker*>(context);
    Job& job = *static_cast<Job*>(worker.job);
    pthread_mutex_lock(&job.lock);
    wait_for_turn(job, worker.part);
    const bool dropped = job.stopped;
    pthread_mutex_unlock(&job.lock);
    // A dropped part's conversion ends here, as after a failed write; only
    // the job's own errors are reported.
    if (dropped) return ECANCELED;
    const int error = job.sink.write(job.sink.context, bytes, n);
    if (error) {
        pthread_mutex_lock(&job.lock);
        if (job.write_error == 0) job.write_error = error;
        job.stopped = true;
        pthread_cond_broadcast(&job.turn_changed);
        pthread_mutex_unlock(&job.lock);
    }
    return error;
}

void convert_part(PartWorker& worker, Job& job, const Claim& claim) {
    PartSource source{&job.file, claim.start, claim.end.at, claim.end.error, false};
    LogReader reader = make_log_reader(ByteSource{read_part, &source}, worker.block, kPartReadBytes);
    LogWriter writer = make_log_writer(ByteSink{write_in_turn, &worker}, worker.output, kPartOutputBytes);
    worker.part = claim.part;
    convert_log_from(*job.settings, claim.state, reader, writer);
    // The next part goes on from here only when this one read up to its
    // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
    const bool goes_on = claim.end.found && source.reached_end && reader.end == InputEnd::end_of_data;
    pthread_mutex_lock(&job.lock);
    wait_for_turn(job, claim.part);
    if (!job.stopped) {
        if (reader.read_error) job.read_error = reader.read_error;
        if (!goes_on) job.stopped = true;
    }
    job.turn.store(claim.part + 1, std::memory_order_release);
    pthread_cond_broadcast(&job.turn_changed);
    pthread_mutex_unlock(&job.lock);
}

void* convert_parts(void* context) {
    PartWorker& worker = *static_cast<PartWorker*>(context);
    Job& job = *static_cast<Job*>(worker.job);
    make_resident(worker.block, kPartReadBytes);  // however large the parts
    make_resident(worker.output, kPartOutputBytes);
    Claim claim;
    while (claim_part(worker, job, claim)) convert_part(worker, job, claim);
    return nullptr;
}

}  // namespace

void convert_in_parts(const Settings& settings, const InParts& parts, LogReader& reader, LogWriter& writer) {
    const FileSource& file = parts.file;
    PartWorker* workers = parts.workers;
    const int worker_count = parts.worker_count;
    Job job;
    job.settings = &settings;
    job.file = file;
    job.part_bytes = static_cast<long long>(parts.part_bytes ? parts.part_bytes : 1);
    job.sink = writer.sink;
    pthread_mutex_init(&job.claim_lock, nullptr);
    job.next_part = 0;
    job.next_start = file.start;
    job.next_state = ConversionState{};
    pthread_mutex_init(&job.lock, nullptr);
    pthread_cond_init(&job.turn_changed, nullptr);
    job.turn.store(0);
    job.stopped = false;
    job.read_error = 0;
    job.write_error = 0;
    int started = 0;
    for (int k = 1; k < worker_count; ++k) {
        workers[k].job = &job;
        if (!start_thread(workers[k].thread, convert_parts, &workers[k])) break;
        ++started;
    }
    workers[0].job = &job;
    convert_parts(&workers[0]);
    for (int k = 1; k <= started; ++k) join_thread(workers[k].thread);
    for (int k = 0; k < worker_count; ++k) workers[k].job = nullptr;  // the job ends here
    pthread_cond_destroy(&job.turn_changed);
    pthread_mutex_destroy(&job.lock);
    pthread_mutex_destroy(&job.claim_lock);
    reader.read_error = job.read_error;
    reader.end = job.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
    writer.write_error = job.write_error;
}

#else

void convert_in_parts(const Settings& settings, const InParts&, LogReader& reader, LogWriter& writer) {
    convert_log(settings, reader, writer);
}

#endif

}  // namespace talvern
