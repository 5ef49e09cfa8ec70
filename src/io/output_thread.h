// Output written by a thread of its own, so that the system's copying of the
// output into a file or a pipe overlaps the conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/log_writer.h"
#include "io/stream_thread.h"

namespace talvern {

constexpr std::size_t kOutputBlocks = 6;
constexpr std::size_t kOutputBlockBytes = std::size_t{128} * 1024;

// A ring of blocks between the conversion, which fills them in turn, and
// the thread, which writes them in turn to the sink below. The `full`
// blocks from `next_to_write` on wait to be written; the conversion fills
// the block `filling`, which is never one of them.
struct OutputThread {
    ByteSink below;
    std::uint8_t blocks[kOutputBlocks][kOutputBlockBytes];
    std::size_t sizes[kOutputBlocks];
    std::size_t next_to_write;  // the oldest full block
    std::size_t full;           // how many blocks are full
    std::size_t filling;        // the block the conversion fills
    bool closing;               // nothing more comes
    bool writes_here;           // no thread could start: written at once
    int error;                  // errno of the first failed write, or 0
    StreamThread meeting;
};

// Answers a sink that writes through `below` on a thread of its own, and
// points `*first_buffer` at the first buffer to fill (kOutputBlockBytes).
// The thread starts with the first buffer handed over at least half full;
// until then, and where it cannot start, the bytes are written at once
// instead.
// The sink's drain ends the thread; `output` may then be set up again.
ByteSink output_thread_sink(OutputThread& output, ByteSink below, std::uint8_t** first_buffer);

}  // namespace talvern
