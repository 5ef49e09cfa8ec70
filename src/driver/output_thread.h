// Output written by a thread of its own, so that the system's copying of the
// output into a file or a pipe overlaps the conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "driver/log_writer.h"

namespace talvern {

constexpr std::size_t kOutputBlocks = 6;
constexpr std::size_t kOutputBlockBytes = std::size_t{128} * 1024;

// A ring of blocks between the conversion, which fills them in turn, and
// the thread, which writes them in turn to the sink below. Either side
// sleeps only when it has nothing to do, and is woken only then.
struct OutputThread {
    ByteSink below;
    std::uint8_t blocks[kOutputBlocks][kOutputBlockBytes];
    std::size_t sizes[kOutputBlocks];
    std::size_t next_to_write;  // the oldest full block
    std::size_t full;           // how many blocks are full
    bool closing;               // nothing more comes
    bool running;               // the thread was started
    bool writes_here;           // no thread could start: written at once
    int error;                  // errno of the first failed write, or 0
#ifndef _WIN32
    bool writer_sleeps;
    bool converter_sleeps;
    pthread_mutex_t lock;
    pthread_cond_t wake_writer;
    pthread_cond_t wake_converter;
    pthread_t thread;
#endif
};

// Answers a sink that writes through `below` on a thread of its own, and
// points `*first_buffer` at the first buffer to fill (kOutputBlockBytes).
// The thread starts with the first full buffer; where it cannot start (or
// the platform has no threads here) the bytes are written at once instead.
// After the sink's drain, `output` may be set up again.
ByteSink output_thread_sink(OutputThread& output, ByteSink below, std::uint8_t** first_buffer);

// Answers whether writes to the file descriptor cost enough time to be
// worth a thread: a file, a pipe or a socket, not a device.
bool is_worth_a_writer_thread(int fd);

}  // namespace talvern
