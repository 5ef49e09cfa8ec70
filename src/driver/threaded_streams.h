// Standard input read, and standard output written, by threads of their
// own, so that the system's copying overlaps the conversion. Blocks are
// lent, not copied: the conversion reads in the input thread's blocks and
// writes into the output thread's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "driver/log_reader.h"
#include "driver/log_writer.h"

namespace talvern {

constexpr std::size_t kStreamBlocks = 3;
constexpr std::size_t kStreamBlockBytes = 128 * 1024;

// A ring of blocks handed between one thread and the conversion. A side
// that waits spins a little first: a hand-over is then a matter of
// nanoseconds, and only a long wait (a slow pipe) goes to sleep.
struct BlockRing {
    std::uint8_t bytes[kStreamBlocks][kStreamBlockBytes];
    long size[kStreamBlocks];  // bytes in a full block; or 0 (end), -errno
    std::atomic<bool> full[kStreamBlocks];
    std::size_t next;          // the block the conversion takes next
    std::atomic<int> sleepers;
    std::mutex lock;
    std::condition_variable changed;
    bool started;
};

struct ThreadedInput {
    int fd;
    BlockRing ring;
    std::size_t lent;  // the block lent to the reader, or kStreamBlocks
    bool ended;
};

struct ThreadedOutput {
    int fd;
    BlockRing ring;
    std::atomic<int> error;  // errno of the first failed write, or 0
    std::atomic<bool> closing;
};

// Prepares `input` for the file descriptor; its thread starts at the first
// read, so that nothing is read before the conversion asks.
ByteSource threaded_source(ThreadedInput& input, int fd);

// Prepares `output` for the file descriptor; answers the sink and the first
// buffer to write into (kStreamBlockBytes long).
ByteSink threaded_sink(ThreadedOutput& output, int fd, std::uint8_t** first_buffer);

}  // namespace talvern
