// A Line over a test string.
#pragma once

#include <cstdint>
#include <string>

#include "base/line.h"

namespace talvern_test {

// The line that the reader gives for `s`: a final LF becomes the line feed.
inline talvern::Line as_line(const std::string& s) {
    const bool lf = !s.empty() && s.back() == '\n';
    return talvern::Line{reinterpret_cast<const std::uint8_t*>(s.data()), s.size() - (lf ? 1 : 0), lf};
}

}  // namespace talvern_test
