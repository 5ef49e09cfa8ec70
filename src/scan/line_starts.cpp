// Filling the table of openings.
#include "scan/line_starts.h"

namespace talvern {

// Fills the table in two passes: first bytes get or keep their group bits, then each second byte
// takes on all the bits gathered.
void add_line_start(LineStarts& starts, std::uint8_t first_low, std::uint8_t first_high, std::uint8_t second_low,
                    std::uint8_t second_high) {
    unsigned bits = 0;
    unsigned fresh = 0;
    for (unsigned b = first_low; b <= first_high; ++b) {
        if (starts.first[b] == 0) {
            // One new bit serves the whole call: with groups at 2, each ungrouped byte gets 4.
            if (fresh == 0) fresh = starts.groups < 8 ? 1u << starts.groups++ : 0x80u;
            starts.first[b] = static_cast<std::uint8_t>(fresh);
        }
        bits |= starts.first[b];
    }
    for (unsigned b = second_low; b <= second_high; ++b) starts.second[b] = static_cast<std::uint8_t>(starts.second[b] | bits);
}

}  // namespace talvern
