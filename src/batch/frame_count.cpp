// The frames counted at their opening tag line, "#S" at a line's start.
#include "batch/frame_count.h"

#include <cstring>

namespace talvern {

namespace {

constexpr std::uint8_t kOpening[] = {'\n', '#', 'S', '\r', '\n'};

}  // namespace

FrameCounter make_frame_counter(ByteSink below) { return FrameCounter{below, {'\n'}, 1, 0}; }

long count_frames(void* context, const std::uint8_t* bytes, std::size_t n) {
    FrameCounter& counter = *static_cast<FrameCounter*>(context);
    // Openings that begin in the carried bytes and end in these.
    std::uint8_t joint[8];
    const std::size_t carried = counter.carried;
    const std::size_t taken = n < 4 ? n : 4;
    std::memcpy(joint, counter.carry, carried);
    std::memcpy(joint + carried, bytes, taken);
    for (std::size_t s = 0; s < carried; ++s) {
        if (s + sizeof kOpening <= carried + taken && std::memcmp(joint + s, kOpening, sizeof kOpening) == 0)
            ++counter.frames;
    }
    // Openings within these bytes, found by their "S": every tag line
    // begins with "#", so an "S" is found several times less often.
    if (n >= sizeof kOpening) {
        const std::uint8_t* end = bytes + n - 2;
        for (const std::uint8_t* p = bytes + 2; p < end;) {
            const auto* s = static_cast<const std::uint8_t*>(std::memchr(p, 'S', static_cast<std::size_t>(end - p)));
            if (!s) break;
            if (std::memcmp(s - 2, kOpening, sizeof kOpening) == 0) ++counter.frames;
            p = s + 1;
        }
    }
    // The last four bytes of all so far.
    std::uint8_t last[8];
    const std::size_t all = carried + n;
    const std::size_t keep = all < 4 ? all : 4;
    if (n >= keep) {
        std::memcpy(last, bytes + n - keep, keep);
    } else {
        std::memcpy(last, joint + (carried + n - keep), keep);
    }
    std::memcpy(counter.carry, last, keep);
    counter.carried = keep;
    return counter.below.write(counter.below.context, bytes, n);
}

}  // namespace talvern
