// The output written by a thread of its own through a ring of blocks.
#include "io/output_thread.h"

#include "sys/threads.h"

namespace talvern {

namespace {

// A sleeping writer is woken once two blocks wait: one wake-up (a system
// call) then pays for two blocks' writes.
constexpr std::size_t kWakeWriterAt = 2;

// The thread: writes the full blocks oldest first until closing finds none
// left. After a failed write it only frees them.
void* write_behind(void* context) {
    OutputThread& output = *static_cast<OutputThread*>(context);
    StreamThread& meeting = output.meeting;
    lock_stream(meeting);
    for (;;) {
        while (output.full == 0 && !output.closing) thread_sleeps(meeting);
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
        unlock_stream(meeting);
        const int error = failed ? 0 : static_cast<int>(-output.below.write(output.below.context, output.blocks[first], bytes));
        lock_stream(meeting);
        if (output.error == 0) output.error = error;
        output.next_to_write = (first + count) % kOutputBlocks;
        output.full -= count;
        wake_converter(meeting);
    }
    unlock_stream(meeting);
    return nullptr;
}

std::uint8_t* hand_over(void* context, std::uint8_t* full, std::size_t n, int* error) {
    OutputThread& output = *static_cast<OutputThread*>(context);
    StreamThread& meeting = output.meeting;
    // Output that never half fills a block (a short log) needs no thread.
    const bool start = !meeting.thread.running && !output.writes_here && n >= kOutputBlockBytes / 2;
    if (start) {
        // The blocks after the first: the ring need not ever fill.
        for (std::size_t k = 1; k < kOutputBlocks; ++k) make_resident(output.blocks[k], kOutputBlockBytes);
        if (!start_stream_thread(meeting, write_behind, &output)) output.writes_here = true;
    }
    if (!meeting.thread.running) {  // write now, and fill the same buffer again
        if (output.error == 0) output.error = static_cast<int>(-output.below.write(output.below.context, full, n));
        *error = output.error;
        return full;
    }
    const std::size_t k = output.filling;
    lock_stream(meeting);
    output.sizes[k] = n;
    ++output.full;
    if (output.full >= kWakeWriterAt) wake_thread(meeting);
    while (output.full == kOutputBlocks) {  // every block waits: wait for one
        wake_thread(meeting);
        converter_sleeps(meeting);
    }
    *error = output.error;
    unlock_stream(meeting);
    output.filling = (k + 1) % kOutputBlocks;
    return output.blocks[output.filling];
}

long drain(void* context) {
    OutputThread& output = *static_cast<OutputThread*>(context);
    StreamThread& meeting = output.meeting;
    if (meeting.thread.running) {
        lock_stream(meeting);
        output.closing = true;
        wake_thread(meeting);
        unlock_stream(meeting);
    }
    end_stream_thread(meeting);
    return -static_cast<long>(output.error);
}

}  // namespace

ByteSink output_thread_sink(OutputThread& output, ByteSink below, std::uint8_t** first_buffer) {
    output.below = below;
    output.next_to_write = 0;
    output.full = 0;
    output.filling = 0;
    output.closing = false;
    output.writes_here = false;
    output.error = 0;
    prepare_stream_thread(output.meeting);
    *first_buffer = output.blocks[0];
    ByteSink sink{nullptr, &output};
    sink.hand_over = hand_over;
    sink.drain = drain;
    return sink;
}

}  // namespace talvern
