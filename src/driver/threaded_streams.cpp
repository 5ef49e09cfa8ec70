/*
 * Runs reading and writing in threads of their own, each sharing a ring of blocks with the
 * conversion. A block's full flag says who owns it: the filling side writes bytes and size, then
 * sets the flag, and the emptying side clears it when done. Both sides walk the ring in the same
 * order, so no other queue is needed. Threads start at the first lend_input or exchange_output,
 * and drain_output ends the writing one.
 */
#include "driver/threaded_streams.h"

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace talvern {

namespace {

#ifdef _WIN32
long read_some(int fd, std::uint8_t* into, std::size_t n) { return _read(fd, into, static_cast<unsigned>(n)); }
long write_some(int fd, const std::uint8_t* bytes, std::size_t n) {
    return _write(fd, bytes, static_cast<unsigned>(n));
}
#else
long read_some(int fd, std::uint8_t* into, std::size_t n) { return ::read(fd, into, n); }
long write_some(int fd, const std::uint8_t* bytes, std::size_t n) { return ::write(fd, bytes, n); }
#endif

inline void pause_briefly() {
#if defined(__x86_64__)
    _mm_pause();
#endif
}

// Waits until `ready` holds: spins first, then sleeps until woken.
template <typename Ready>
void wait_for(BlockRing& ring, Ready ready) {
    for (int spin = 0; spin < 20000; ++spin) {
        if (ready()) return;
        pause_briefly();
    }
    std::unique_lock<std::mutex> hold(ring.lock);
    // Counted before `ready` is tested again, while set_full stores its flag before it reads the
    // count. So either the waiter sees the flag or set_full sees the sleeper, and no wake-up is
    // lost.
    ring.sleepers.fetch_add(1);
    ring.changed.wait(hold, ready);
    ring.sleepers.fetch_sub(1);
}

// Marks block k full or empty, and wakes the other side if it sleeps.
void set_full(BlockRing& ring, std::size_t k, bool full) {
    ring.full[k].store(full);
    if (ring.sleepers.load() > 0) {
        std::lock_guard<std::mutex> hold(ring.lock);
        ring.changed.notify_all();
    }
}

// The input thread: fills free blocks in turn until the end or a failure.
void read_ahead(ThreadedInput* input) {
    BlockRing& ring = input->ring;
    for (std::size_t k = 0;; k = (k + 1) % kStreamBlocks) {
        wait_for(ring, [&] { return !ring.full[k].load(); });
        long got;
        do {
            got = read_some(input->fd, ring.bytes[k], kStreamBlockBytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) got = -errno;
        ring.size[k] = got;
        set_full(ring, k, true);
        // The end or the failure has been handed over as a block of its own, with size 0 or
        // -errno.
        if (got <= 0) return;
    }
}

long lend_input(void* context, const std::uint8_t** bytes) {
    auto* input = static_cast<ThreadedInput*>(context);
    BlockRing& ring = input->ring;
    // The thread has returned by now, so waiting for another block would never end.
    if (input->ended) return 0;
    if (!ring.started) {
        ring.started = true;
        // It may still wait in a read when the conversion is done (after a
        // Ctrl-Z); the process's end ends it.
        std::thread(read_ahead, input).detach();
    }
    // The bytes lent by the previous call are valid only until here; the thread may now overwrite
    // them.
    if (input->lent < kStreamBlocks) set_full(ring, input->lent, false);  // done with it
    const std::size_t k = ring.next;
    wait_for(ring, [&] { return ring.full[k].load(); });
    ring.next = (k + 1) % kStreamBlocks;
    input->lent = k;
    *bytes = ring.bytes[k];
    if (ring.size[k] <= 0) input->ended = true;
    return ring.size[k];
}

// The output thread: writes full blocks in turn; after a failure it only
// frees them.
void write_behind(ThreadedOutput* output) {
    BlockRing& ring = output->ring;
    for (std::size_t k = 0;; k = (k + 1) % kStreamBlocks) {
        wait_for(ring, [&] { return ring.full[k].load() || output->closing.load(); });
        // Full blocks come before closing: with 1 and 2 still full, both are written, and the
        // empty block 0 then ends the thread.
        if (!ring.full[k].load()) return;  // closing, and all is written
        long n = ring.size[k];
        const std::uint8_t* p = ring.bytes[k];
        while (n > 0 && output->error.load() == 0) {
            const long put = write_some(output->fd, p, static_cast<std::size_t>(n));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                output->error.store(put < 0 ? errno : EIO);
                break;
            }
            p += put;
            n -= put;
        }
        set_full(ring, k, false);
    }
}

// There is one for the process, so one output must be drained before another starts: assigning to
// a std::thread still joinable terminates the program.
std::thread output_thread;  // joined by drain_output

std::uint8_t* exchange_output(void* context, std::uint8_t* full, std::size_t n, int* error) {
    auto* output = static_cast<ThreadedOutput*>(context);
    BlockRing& ring = output->ring;
    if (!ring.started) {
        ring.started = true;
        output_thread = std::thread(write_behind, output);
    }
    const std::size_t k = ring.next;  // `full` is block k
    (void)full;
    ring.size[k] = static_cast<long>(n);
    set_full(ring, k, true);
    const std::size_t next = (k + 1) % kStreamBlocks;
    wait_for(ring, [&] { return !ring.full[next].load(); });
    ring.next = next;
    *error = output->error.load();
    // The error passed back may stem from an earlier block, as writing lags behind; drain_output
    // reports what fails later.
    return ring.bytes[next];
}

int drain_output(void* context) {
    auto* output = static_cast<ThreadedOutput*>(context);
    BlockRing& ring = output->ring;
    output->closing.store(true);
    {
        // closing is set without set_full, so the sleeper must be woken here; taking the lock
        // keeps the notice from falling between its test and its sleep.
        std::lock_guard<std::mutex> hold(ring.lock);
        ring.changed.notify_all();
    }
    // Not joinable when no block was ever handed over.
    if (output_thread.joinable()) output_thread.join();
    return output->error.load();
}

void clear(BlockRing& ring) {
    for (std::size_t k = 0; k < kStreamBlocks; ++k) {
        ring.size[k] = 0;
        ring.full[k].store(false);
    }
    ring.next = 0;
    ring.sleepers.store(0);
    ring.started = false;
}

}  // namespace

// `input` must live as long as the process, since the detached thread may still be using it.
ByteSource threaded_source(ThreadedInput& input, int fd) {
    input.fd = fd;
    clear(input.ring);
    input.lent = kStreamBlocks;
    input.ended = false;
    ByteSource source{nullptr, &input};
    source.lend = lend_input;
    return source;
}

ByteSink threaded_sink(ThreadedOutput& output, int fd, std::uint8_t** first_buffer) {
    output.fd = fd;
    // Sets ring.next to 0, matching the first buffer given out, block 0; exchange_output relies on
    // that.
    clear(output.ring);
    output.error.store(0);
    output.closing.store(false);
    *first_buffer = output.ring.bytes[0];
    ByteSink sink{nullptr, &output};
    sink.exchange = exchange_output;
    sink.drain = drain_output;
    return sink;
}

}  // namespace talvern
