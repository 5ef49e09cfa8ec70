// What the scan for plain lines answers (a plain record, shared by the
// builds of the scan for each instruction set).
#pragma once

#include <cstddef>

namespace talvern {

// Where the plain lines from a place end: `plain` bytes of whole plain
// lines, up to and including the first that ends in an LF alone (its CR is
// to be added). When the line behind them is a whole line that only its
// first bytes keep from being plain, `next_end` is the place of its LF;
// otherwise it is kNoLine.
struct PlainStop {
    std::size_t plain;
    std::size_t next_end;
};
constexpr std::size_t kNoLine = ~std::size_t{0};

}  // namespace talvern
