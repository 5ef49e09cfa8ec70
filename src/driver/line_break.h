// Where the next line break of the input stands, found with the same build
// of the scans (the widest the processor has) as the bulk copy of plain
// lines uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// Answers the offset of the first LF, CR or Ctrl-Z in p[0, n), or n.
std::size_t find_line_break(const std::uint8_t* p, std::size_t n);

}  // namespace talvern
