// What the conversion carries from line to line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

constexpr std::size_t kMaxNameBytes = 79;

// A forum or room name as the last heading gave it: any bytes, 0 to 79.
struct Name {
    std::uint8_t bytes[kMaxNameBytes + 1];
    std::size_t length;
};

struct ConversionState {
    bool in_message = false;  // a "#S" is out and its "#E" not yet
    Name forum_name = {};
    Name room_name = {};
};

}  // namespace talvern
