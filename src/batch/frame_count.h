// The messages of a log counted in its tagged output on the way to the
// file, by their opening tag lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/log_writer.h"

namespace talvern {

// Counts "#S" lines, each a frame's opening, in the bytes written through
// it before they go on to `below`. No line of a log can look like one (a
// copied line with "#" in front gets a blank).
struct FrameCounter {
    ByteSink below;
    std::uint8_t carry[4];  // the last bytes before this write
    std::size_t carried;
    long long frames;
};

// A counter at the output's start (as after a line end), nothing counted.
FrameCounter make_frame_counter(ByteSink below);

// The sink that counts: its context is a FrameCounter.
long count_frames(void* context, const std::uint8_t* bytes, std::size_t n);

}  // namespace talvern
