// Logs pieced together at random, for properties that must hold on any log.
#pragma once

#include <string>
#include <vector>

namespace talvern_test {

// What a log is pieced from. Each pick is one of `fragments` (a fragment
// that is a lone Ctrl-Z only once in `ctrl_z_rarity` picks of it, since it
// ends the input), a run of one letter of 1 to `run_max` bytes followed by
// `run_end`, `rare`, or `long_piece(x)` for the pick's random number.
struct LogPieces {
    std::vector<std::string> fragments;
    unsigned ctrl_z_rarity;
    std::size_t run_max;
    std::string run_end;
    std::string rare;
    std::string (*long_piece)(unsigned x);
};

// Answers a log of at least `size` bytes; the same for the same seed.
std::string random_log(unsigned seed, std::size_t size, const LogPieces& pieces);

}  // namespace talvern_test
