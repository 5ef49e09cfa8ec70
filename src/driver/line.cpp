#include "driver/line.h"

#include <cstring>

namespace talvern {

bool has_bytes_at(const Line& line, std::size_t pos, const std::uint8_t* literal, std::size_t n) {
    return pos <= line.length && line.length - pos >= n && std::memcmp(line.text + pos, literal, n) == 0;
}

}  // namespace talvern
