// The scan over the log's bytes, in the widest build the processor runs:
// where the plain lines from a place end, and where the next line break
// stands. It knows no rule of the conversion: which openings may make a
// line special comes in a LineStarts table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/line_starts.h"
#include "scan/plain_stop.h"

namespace talvern {

// One build of the scan, for one instruction set.
//
// `measure` answers where the plain lines from p end (see PlainStop): lines
// read whole (base/whole_line.h) whose first two bytes `starts` does not
// flag. `copy` does the
// same and copies every 64-byte block it looks at to the same offset from
// `out` (which needs room for n bytes). `find_line_break` answers the offset
// of the first LF, CR or Ctrl-Z in p[0, n), or n.
struct ScanBuild {
    PlainStop (*measure)(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
    PlainStop (*copy)(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
    std::size_t (*find_line_break)(const std::uint8_t* p, std::size_t n);
};

enum class ScanKind { best, portable, sse2, avx2 };

// Answers the best build for this processor, chosen once.
const ScanBuild& best_scan();

// Answers that build, or null where the processor or platform has none.
const ScanBuild* scan_build(ScanKind kind);

}  // namespace talvern
