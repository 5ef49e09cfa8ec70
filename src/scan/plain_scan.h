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
// flag. A build may stop sooner, and leave to the line path a line whose
// LF is among the last 65 bytes of p or that is over 960 bytes long.
// `copy` does the same and copies the plain bytes to the same offset from
// `out` (which needs room for n bytes; bytes behind them may be written
// too). `find_line_break` answers the offset of the first LF, CR or Ctrl-Z
// in p[0, n), or n.
struct ScanBuild {
    PlainStop (*measure)(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
    PlainStop (*copy)(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
    std::size_t (*find_line_break)(const std::uint8_t* p, std::size_t n);
};

// `scalar` reads one byte and one line at a time, as the rule does: the
// reference for the others. `portable` is the 64-byte loop in plain C++,
// eight bytes to a word, for processors without a vector build here.
enum class ScanKind { best, scalar, portable, sse2, avx2, neon };

// Answers the best build for this processor, chosen once.
const ScanBuild& best_scan();

// Answers that build, or null where the processor or platform has none.
const ScanBuild* scan_build(ScanKind kind);

}  // namespace talvern
