#include "driver/output_thread.h"

#include <sys/stat.h>

namespace talvern {

namespace {

// Where a full buffer stands in the ring.
std::size_t block_of(const OutputThread& output, const std::uint8_t* buffer) {
    return static_cast<std::size_t>(buffer - output.blocks[0]) / kOutputBlockBytes;
}

#ifndef _WIN32

// A sleeping writer is woken once two blocks wait: one wake-up (a system
// call) then pays for two blocks' writes.
constexpr std::size_t kWakeWriterAt = 2;

// The thread: writes the full blocks oldest first until closing finds none
// left. After a failed write it only frees them.
void* write_behind(void* context) {
    OutputThread& output = *static_cast<OutputThread*>(context);
    pthread_mutex_lock(&output.lock);
    for (;;) {
        while (output.full == 0 && !output.closing) {
            output.writer_sleeps = true;
            pthread_cond_wait(&output.wake_writer, &output.lock);
            output.writer_sleeps = false;
        }
        if (output.full == 0) break;
        // Full blocks up to the ring's end lie side by side: one write
        // takes the whole ones and the one behind them.
        const std::size_t first = output.next_to_write;
        const std::size_t limit = output.full < kOutputBlocks - first ? output.full : kOutputBlocks - first;
        std::size_t count = 0;
        std::size_t bytes = 0;
        while (count < limit) {
            const std::size_t size = output.sizes[first + count++];
            bytes += size;
            if (size != kOutputBlockBytes) break;
        }
        const bool failed = output.error != 0;
        pthread_mutex_unlock(&output.lock);
        const int error = failed ? 0 : output.below.write(output.below.context, output.blocks[first], bytes);
        pthread_mutex_lock(&output.lock);
        if (output.error == 0) output.error = error;
        output.next_to_write = (first + count) % kOutputBlocks;
        output.full -= count;
        if (output.converter_sleeps) pthread_cond_signal(&output.wake_converter);
    }
    pthread_mutex_unlock(&output.lock);
    return nullptr;
}

bool start_thread(OutputThread& output) {
    output.running = pthread_create(&output.thread, nullptr, write_behind, &output) == 0;
    return output.running;
}

std::uint8_t* queue_block(OutputThread& output, std::size_t k, std::size_t n, int* error) {
    pthread_mutex_lock(&output.lock);
    output.sizes[k] = n;
    ++output.full;
    if (output.writer_sleeps && output.full >= kWakeWriterAt) pthread_cond_signal(&output.wake_writer);
    while (output.full == kOutputBlocks) {  // every block waits: wait for one
        if (output.writer_sleeps) pthread_cond_signal(&output.wake_writer);
        output.converter_sleeps = true;
        pthread_cond_wait(&output.wake_converter, &output.lock);
        output.converter_sleeps = false;
    }
    *error = output.error;
    pthread_mutex_unlock(&output.lock);
    return output.blocks[(k + 1) % kOutputBlocks];
}

void finish_thread(OutputThread& output) {
    pthread_mutex_lock(&output.lock);
    output.closing = true;
    if (output.writer_sleeps) pthread_cond_signal(&output.wake_writer);
    pthread_mutex_unlock(&output.lock);
    pthread_join(output.thread, nullptr);
    output.running = false;
}

void prepare_thread(OutputThread& output) {
    output.writer_sleeps = false;
    output.converter_sleeps = false;
    pthread_mutex_init(&output.lock, nullptr);
    pthread_cond_init(&output.wake_writer, nullptr);
    pthread_cond_init(&output.wake_converter, nullptr);
}

void release_thread(OutputThread& output) {
    pthread_cond_destroy(&output.wake_converter);
    pthread_cond_destroy(&output.wake_writer);
    pthread_mutex_destroy(&output.lock);
}

#else

bool start_thread(OutputThread&) { return false; }
std::uint8_t* queue_block(OutputThread& output, std::size_t, std::size_t, int*) { return output.blocks[0]; }
void finish_thread(OutputThread&) {}
void prepare_thread(OutputThread&) {}
void release_thread(OutputThread&) {}

#endif

std::uint8_t* hand_over(void* context, std::uint8_t* full, std::size_t n, int* error) {
    OutputThread& output = *static_cast<OutputThread*>(context);
    if (!output.running && !output.writes_here && !start_thread(output)) output.writes_here = true;
    if (!output.writes_here) return queue_block(output, block_of(output, full), n, error);
    // No thread: write here and now, and fill the same buffer again.
    if (output.error == 0) output.error = output.below.write(output.below.context, full, n);
    *error = output.error;
    return full;
}

int drain(void* context) {
    OutputThread& output = *static_cast<OutputThread*>(context);
    if (output.running) finish_thread(output);
    release_thread(output);
    return output.error;
}

}  // namespace

ByteSink output_thread_sink(OutputThread& output, ByteSink below, std::uint8_t** first_buffer) {
    output.below = below;
    output.next_to_write = 0;
    output.full = 0;
    output.closing = false;
    output.running = false;
    output.writes_here = false;
    output.error = 0;
    prepare_thread(output);
    *first_buffer = output.blocks[0];
    ByteSink sink{nullptr, &output};
    sink.hand_over = hand_over;
    sink.drain = drain;
    return sink;
}

bool is_worth_a_writer_thread(int fd) {
#ifdef _WIN32
    (void)fd;
    return false;
#else
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
#endif
}

}  // namespace talvern
