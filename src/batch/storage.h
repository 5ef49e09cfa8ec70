// What one run of talvern-batch keeps for its whole length, in one record
// that the program's entry gives it (large: never on a stack, and made
// once, where the process starts). Only the run's own thread uses it.
#pragma once

#include <cstdint>

#include "batch/read_back.h"

namespace talvern {

struct BatchStorage {
    std::uint8_t error_block[4096];   // the program's own lines
    std::uint8_t answer_block[4096];  // --help and --version
    ReadBackStorage reading;          // the reading modes'
};

}  // namespace talvern
