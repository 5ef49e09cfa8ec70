// The one limit on a line of the capture log.
#pragma once

#include <cstddef>

namespace talvern {

// Longest line (or piece of a longer input line) delivered at once, its
// line feed counted. Every rule that depends on a line's length uses this.
constexpr std::size_t kMaxLineBytes = 1023;

}  // namespace talvern
