#include "driver/parallel_conversion.h"

#include <cstring>

#include "driver/conversion.h"
#include "driver/stream_thread.h"
#include "filter/heading_capture.h"
#include "header/header_tests.h"

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace talvern {

#ifndef _WIN32

namespace {

constexpr int kThreads = 3;  // the calling thread and two more
constexpr std::size_t kReadBytes = std::size_t{64} * 1024;
constexpr std::size_t kOutputBytes = std::size_t{192} * 1024;  // a part's output mostly fits
// A cut needs the two lines before it whole, each at most 1022 bytes
// before its LF (so read whole); they are looked for this far back.
constexpr std::size_t kLongestCutLine = 1022;
constexpr std::size_t kLookBack = 2 * (kLongestCutLine + 1) + 2;
constexpr long long kNoCut = -1;
constexpr long long kNoLimit = 0x7FFFFFFFFFFFFFFF;

constexpr int kYields = 5000;  // a few milliseconds of watching

std::size_t part_bytes = kPartBytes;

struct Job {
    const Settings* settings;
    int fd;
    long long base;   // where the log starts in the file
    ByteSink sink;
    pthread_mutex_t lock;
    pthread_cond_t turn_changed;
    // Under the lock:
    long long next_part;
    long long turn;    // the part whose output goes out next
    bool stopped;      // the input ended inside a part, or a write failed
    int read_error;
    int write_error;
};

struct Worker {
    Job* job;
    long long part;  // the part being converted (its output's place in turn)
    std::uint8_t block[kReadBytes];
    std::uint8_t output[kOutputBytes];
    pthread_t thread;
};

Worker workers[kThreads];

long read_at(int fd, std::uint8_t* into, std::size_t n, long long offset) {
    for (;;) {
        const long got = static_cast<long>(pread(fd, into, n, static_cast<off_t>(offset)));
        if (got >= 0) return got;
        if (errno != EINTR) return -errno;
    }
}

// A line of the file as the conversion reads it, when it reads it whole
// and as it stands: no CR but one just before the LF. (The search finds
// only lines of at most 1022 bytes before their LF; a Ctrl-Z in one ends
// the input in the part before the cut, which makes that part the last.)
bool as_whole_line(const std::uint8_t* p, std::size_t n, Line& line) {
    if (n > 0 && p[n - 1] == 0x0D) --n;
    if (std::memchr(p, 0x0D, n)) return false;
    line = Line{p, n, true};
    return true;
}

// Answers whether the conversion, having read the line at [p, q) (q the
// place of its LF) and the one before it from `before`, is in a known state
// behind it: the line is a forum heading that the conversion reads as a
// body line, because the line before cannot be a message header (whose
// second line it would be). The heading's names go into `state`.
bool is_cut(const std::uint8_t* before, const std::uint8_t* p, const std::uint8_t* q, ConversionState& state) {
    Line heading, previous;
    if (!as_whole_line(p, static_cast<std::size_t>(q - p), heading)) return false;
    if (!as_whole_line(before, static_cast<std::size_t>(p - 1 - before), previous)) return false;
    ConversionState scratch;
    if (is_message_header(previous, scratch)) return false;
    ConversionState known;
    if (!capture_forum_heading(heading, known)) return false;
    state = known;
    return true;
}

// Finds the first cut at or after `from` and before `to`, reading from
// `from - kLookBack` on; answers its offset (the byte behind the heading's
// LF) with the state there, kNoCut when there is none (also past the end of
// the file, or when a read fails: the part before it then runs on).
long long find_cut(Worker& worker, long long from, long long to, ConversionState& state) {
    const Job& job = *worker.job;
    long long window = from - static_cast<long long>(kLookBack);
    if (window < job.base) window = job.base;
    for (;;) {
        const long got = read_at(job.fd, worker.block, kReadBytes, window);
        if (got <= 0) return kNoCut;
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
            const auto* lf = static_cast<const std::uint8_t*>(std::memchr(dash, 0x0A, room < kLongestCutLine + 1 ? room : kLongestCutLine + 1));
            if (!lf) continue;
            const long long cut = window + (lf + 1 - start);
            if (cut < from) continue;
            if (cut >= to) return kNoCut;
            // The line before: from the LF before it, or the log's start.
            const std::uint8_t* before = dash - 1;
            const std::uint8_t* limit = start + (dash - 1 - start > static_cast<long>(kLongestCutLine)
                                                     ? dash - 1 - start - static_cast<long>(kLongestCutLine)
                                                     : 0);
            while (before > limit && before[-1] != 0x0A) --before;
            const bool found_start = (before > start && before[-1] == 0x0A) || (before == start && window == job.base);
            if (found_start && is_cut(before, dash, lf, state)) return cut;
        }
        // Past `to`, or the file's end (a short read): no cut.
        if (window + got >= to || static_cast<std::size_t>(got) < kReadBytes) return kNoCut;
        window += got - static_cast<long long>(kLookBack);
    }
}

// The bytes of a part, from `position` to `end` (or the file's end).
struct PartSource {
    int fd;
    long long position;
    long long end;  // kNoCut: to the end of the file
};

long read_part(void* context, std::uint8_t* into, std::size_t capacity) {
    auto& source = *static_cast<PartSource*>(context);
    std::size_t n = capacity;
    if (source.end != kNoCut) {
        const long long left = source.end - source.position;
        if (left <= 0) return 0;
        if (static_cast<long long>(n) > left) n = static_cast<std::size_t>(left);
    }
    const long got = read_at(source.fd, into, n, source.position);
    if (got > 0) source.position += got;
    return got;
}

// Waits, with the lock held, until it is the part's turn or the parts
// were stopped. The turn passes every few dozen microseconds: a thread
// watches for it a while, yielding its processor, before it sleeps, since
// waking a sleeper takes longer than that.
void wait_for_turn(Job& job, long long part) {
    if (job.turn != part && !job.stopped) {
        pthread_mutex_unlock(&job.lock);
        for (int k = 0; k < kYields && __atomic_load_n(&job.turn, __ATOMIC_ACQUIRE) != part; ++k) sched_yield();
        pthread_mutex_lock(&job.lock);
    }
    while (job.turn != part && !job.stopped) pthread_cond_wait(&job.turn_changed, &job.lock);
}

// Each part's output goes out when its turn has come; a part behind one
// that ended the input, or behind a failed write, is dropped.
int write_in_turn(void* context, const std::uint8_t* bytes, std::size_t n) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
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

// Converts one part: from its cut (or the log's start) to the next part's
// cut, or on to the file's end.
void convert_part(Worker& worker, long long part) {
    Job& job = *worker.job;
    const long long from = job.base + part * static_cast<long long>(part_bytes);
    const long long to = from + static_cast<long long>(part_bytes);
    ConversionState state;
    long long start = job.base;
    if (part > 0) start = find_cut(worker, from, to, state);
    bool ended_input = false;
    int read_error = 0;
    if (start != kNoCut) {
        ConversionState unused;
        const long long end = find_cut(worker, to, kNoLimit, unused);
        PartSource source{job.fd, start, end};
        LogReader reader = make_log_reader(ByteSource{read_part, &source}, worker.block, kReadBytes);
        LogWriter writer = make_log_writer(ByteSink{write_in_turn, &worker}, worker.output, kOutputBytes);
        worker.part = part;
        convert_log_from(*job.settings, state, reader, writer);
        read_error = reader.read_error;
        // The input ended inside the part: the file's end, a failed read,
        // or a Ctrl-Z (which leaves bytes of the last block unread; the
        // part's own end leaves an empty block).
        ended_input = end == kNoCut || read_error != 0 || reader.filled != 0;
    }
    pthread_mutex_lock(&job.lock);
    wait_for_turn(job, part);
    if (!job.stopped) {
        if (read_error) job.read_error = read_error;
        if (ended_input) job.stopped = true;
    }
    __atomic_store_n(&job.turn, part + 1, __ATOMIC_RELEASE);
    pthread_cond_broadcast(&job.turn_changed);
    pthread_mutex_unlock(&job.lock);
}

void* convert_parts(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    make_resident(worker.block, kReadBytes);  // however large the parts
    make_resident(worker.output, kOutputBytes);
    for (;;) {
        pthread_mutex_lock(&job.lock);
        const bool done = job.stopped;
        const long long part = job.next_part++;
        pthread_mutex_unlock(&job.lock);
        if (done) return nullptr;
        convert_part(worker, part);
    }
}

}  // namespace

bool can_convert_in_parts(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    return offset >= 0 && status.st_size - offset > static_cast<off_t>(part_bytes);
}

void convert_in_parts(const Settings& settings, int fd, LogReader& reader, LogWriter& writer) {
    Job job;
    job.settings = &settings;
    job.fd = fd;
    job.base = lseek(fd, 0, SEEK_CUR);
    job.sink = writer.sink;
    pthread_mutex_init(&job.lock, nullptr);
    pthread_cond_init(&job.turn_changed, nullptr);
    job.next_part = 0;
    job.turn = 0;
    job.stopped = false;
    job.read_error = 0;
    job.write_error = 0;
    int started = 0;
    for (int k = 1; k < kThreads; ++k) {
        workers[k].job = &job;
        if (pthread_create(&workers[k].thread, nullptr, convert_parts, &workers[k]) != 0) break;
        ++started;
    }
    workers[0].job = &job;
    convert_parts(&workers[0]);
    for (int k = 1; k <= started; ++k) pthread_join(workers[k].thread, nullptr);
    for (Worker& worker : workers) worker.job = nullptr;  // the job ends here
    pthread_cond_destroy(&job.turn_changed);
    pthread_mutex_destroy(&job.lock);
    reader.read_error = job.read_error;
    reader.end_of_input = true;
    writer.write_error = job.write_error;
    // As after reading through it: the file's offset behind the log.
    lseek(fd, 0, SEEK_END);
}

#else

bool can_convert_in_parts(int) { return false; }
void convert_in_parts(const Settings& settings, int, LogReader& reader, LogWriter& writer) {
    convert_log(settings, reader, writer);
}

#endif

void set_part_bytes(std::size_t bytes) {
#ifndef _WIN32
    part_bytes = bytes;
#else
    (void)bytes;
#endif
}

}  // namespace talvern
