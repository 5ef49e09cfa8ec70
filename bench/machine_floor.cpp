// talvern_machine_floor read THREADS < FILE
// talvern_machine_floor copy THREADS < FILE > OUT
// talvern_machine_floor threads PROCESSORS
//
// What this machine charges for the two things a conversion in parts must
// do on several processors at once, with no conversion at all, timed from
// outside (talvern_time_command):
//   read   THREADS threads read FILE from the page cache as the parts do:
//          parts of kPartBytes, claimed in order, read kPartReadBytes at a
//          time, each 64-byte line of what was read touched once.
//   copy   FILE's bytes are copied (stores, as a conversion makes them)
//          into buffers of kPartOutputBytes and written to OUT: with
//          THREADS 0 each buffer is written by the thread that filled it;
//          with THREADS 1 each full buffer (kPartBuffers of them, in turn)
//          is handed to a thread of its own that writes it.
//   threads  how many threads the program converts on with PROCESSORS
//          free, and how many of them beside its writer thread.
// The CPU time of `read N` over `read 1`, and of `copy 1` over `copy 0`, is
// what doing the same work on several processors costs here whatever the
// program does. Exits 1 when a thread cannot start or a read
// or a write fails.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/parallel_conversion.h"
#include "convert/run_threads.h"

namespace {

using talvern::kPartBuffers;
using talvern::kPartBytes;
using talvern::kPartOutputBytes;
using talvern::kPartReadBytes;
using talvern::kMaxPartWorkers;

constexpr int kMaxThreads = 16;

long long input_size = 0;
std::atomic<long long> next_part{0};
std::atomic<bool> failed{false};
std::uint8_t blocks[kMaxThreads][kPartReadBytes];
// What the reads touched, summed: keeps the touching from being left out.
std::atomic<unsigned> touched{0};

// Reads one part after another until the input is done.
void* read_parts(void* context) {
    std::uint8_t* block = static_cast<std::uint8_t*>(context);
    unsigned sum = 0;
    for (;;) {
        const long long start = next_part.fetch_add(1) * static_cast<long long>(kPartBytes);
        if (start >= input_size) break;
        const long long end = start + static_cast<long long>(kPartBytes) < input_size
                                  ? start + static_cast<long long>(kPartBytes)
                                  : input_size;
        for (long long at = start; at < end;) {
            const long long want = end - at < static_cast<long long>(kPartReadBytes) ? end - at : kPartReadBytes;
            const ssize_t got = pread(0, block, static_cast<std::size_t>(want), at);
            if (got <= 0) {
                failed = true;
                return nullptr;
            }
            for (ssize_t k = 0; k < got; k += 64) sum += block[k];
            at += got;
        }
    }
    touched += sum;
    return nullptr;
}

int read_floor(int threads) {
    pthread_t started[kMaxThreads];
    int count = 0;
    for (int k = 1; k < threads; ++k) {
        if (pthread_create(&started[count], nullptr, read_parts, blocks[k]) != 0) break;
        ++count;
    }
    read_parts(blocks[0]);
    for (int k = 0; k < count; ++k) pthread_join(started[k], nullptr);
    return count == threads - 1 ? 0 : 1;
}

// The copy's buffers, used in turn, and which of them are full (under
// `lock`).
std::uint8_t buffers[kPartBuffers][kPartOutputBytes];
std::size_t buffer_bytes[kPartBuffers];
bool full[kPartBuffers];
bool filled_all = false;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;

// Stops both threads of the copy.
void fail() {
    pthread_mutex_lock(&lock);
    failed = true;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

bool write_all(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(1, bytes, n);
        if (put <= 0) return false;
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// The writer thread: writes the full buffers in turn until all are written.
void* write_buffers(void*) {
    for (int k = 0;; k = (k + 1) % kPartBuffers) {
        pthread_mutex_lock(&lock);
        while (!full[k] && !filled_all && !failed) pthread_cond_wait(&changed, &lock);
        const bool done = !full[k] || failed;
        pthread_mutex_unlock(&lock);
        if (done) return nullptr;
        if (!write_all(buffers[k], buffer_bytes[k])) {
            fail();
            return nullptr;
        }
        pthread_mutex_lock(&lock);
        full[k] = false;
        pthread_cond_signal(&changed);
        pthread_mutex_unlock(&lock);
    }
}

// Buffer k, filled with n bytes, goes out: to the writer thread, or from
// here.
void hand_over(int k, std::size_t n, bool writer) {
    if (!writer) {
        if (!write_all(buffers[k], n)) fail();
        return;
    }
    pthread_mutex_lock(&lock);
    buffer_bytes[k] = n;
    full[k] = true;
    pthread_cond_signal(&changed);
    pthread_mutex_unlock(&lock);
}

// Waits until buffer k may be filled again.
void take(int k, bool writer) {
    if (!writer) return;
    pthread_mutex_lock(&lock);
    while (full[k] && !failed) pthread_cond_wait(&changed, &lock);
    pthread_mutex_unlock(&lock);
}

int copy_floor(bool writer) {
    pthread_t thread;
    if (writer && pthread_create(&thread, nullptr, write_buffers, nullptr) != 0) return 1;
    int k = 0;
    std::size_t used = 0;
    take(k, writer);
    for (long long at = 0; at < input_size && !failed;) {
        const ssize_t got = pread(0, blocks[0], kPartReadBytes, at);
        if (got <= 0) {
            fail();
            break;
        }
        at += got;
        for (std::size_t from = 0; from < static_cast<std::size_t>(got);) {
            std::size_t n = static_cast<std::size_t>(got) - from;
            if (n > kPartOutputBytes - used) n = kPartOutputBytes - used;
            std::memcpy(buffers[k] + used, blocks[0] + from, n);
            from += n;
            used += n;
            if (used < kPartOutputBytes) continue;
            hand_over(k, used, writer);
            k = (k + 1) % kPartBuffers;
            used = 0;
            take(k, writer);
        }
    }
    if (used > 0 && !failed) hand_over(k, used, writer);
    if (writer) {
        pthread_mutex_lock(&lock);
        filled_all = true;
        pthread_cond_signal(&changed);
        pthread_mutex_unlock(&lock);
        pthread_join(thread, nullptr);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "threads") == 0 && std::atoi(argv[2]) >= 1) {
        // A large log from a file, into /dev/null and into a file.
        const int processors = std::atoi(argv[2]);
        talvern::ThreadFacts facts{processors, processors, 0, false, 1ll << 40, kPartBytes, kMaxPartWorkers};
        const talvern::ThreadPlan alone = talvern::plan_threads(facts);
        facts.output_costs_copying = true;
        const talvern::ThreadPlan beside = talvern::plan_threads(facts);
        std::printf("%d %d\n", alone.converting, beside.converting);
        return 0;
    }
    const bool read = argc == 3 && std::strcmp(argv[1], "read") == 0;
    const bool copy = argc == 3 && std::strcmp(argv[1], "copy") == 0;
    const int threads = argc == 3 ? std::atoi(argv[2]) : 0;
    struct stat in {};
    if ((!read && !copy) || threads < (copy ? 0 : 1) || threads > (copy ? 1 : kMaxThreads)) {
        std::fprintf(stderr,
                     "usage: talvern_machine_floor read 1-%d < FILE | copy 0|1 < FILE > OUT | threads PROCESSORS\n",
                     kMaxThreads);
        return 2;
    }
    if (fstat(0, &in) != 0 || !S_ISREG(in.st_mode)) {
        std::fprintf(stderr, "talvern_machine_floor: standard input must be a file\n");
        return 2;
    }
    input_size = in.st_size;
    const int status = read ? read_floor(threads) : copy_floor(threads == 1);
    if (status != 0 || failed) {
        std::fprintf(stderr, "talvern_machine_floor: a thread, a read or a write failed\n");
        return 1;
    }
    return 0;
}
