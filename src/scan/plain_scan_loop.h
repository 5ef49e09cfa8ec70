// The scan's loops, compiled once for each instruction set. Everything
// here has internal linkage and the headers it includes hold only inline
// functions that every build compiles alike, so that code built for one
// instruction set never stands in for another's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/whole_line.h"
#include "scan/line_starts.h"
#include "scan/plain_stop.h"

namespace talvern {
namespace {

// Where, in 64 input bytes, the LFs, CRs and Ctrl-Zs stand.
struct ByteMasks {
    std::uint64_t line_feeds;
    std::uint64_t returns;
    std::uint64_t ends;
};

// The LFs in 64 input bytes, and whether the 64 bytes and the one behind
// them hold only CR LF pairs: every CR followed by an LF, every LF from the
// second on preceded by a CR, and no Ctrl-Z.
struct Block {
    std::uint64_t line_feeds;
    bool only_crlf;
};

// Answers where the plain lines from p end: lines read whole (see
// base/whole_line.h), whose first two bytes `starts` does not flag. `Look` reads a block (and, in
// its copying build, copies its 64 bytes to the place given), `Masks` the
// exact places of its CRs and Ctrl-Zs. With `kCopy`, every block looked at
// is copied to the same offset from `out`, so that the plain bytes are
// there when the scan ends; `out` must then have room for n bytes.
template <Block (*Look)(const std::uint8_t*, std::uint8_t*), ByteMasks (*Masks)(const std::uint8_t*), bool kCopy>
inline PlainStop measure_plain_lines(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    std::size_t line = 0;  // start of the line being looked at
    // Every block is looked at with the byte behind it, so p[i + 64] must
    // exist. An LF in a block's first place needs a CR before it, which the
    // block before holds: `first_lf_paired` says that there is none, or that
    // it has its CR (an LF at p[0] is an empty line ended by an LF alone).
    bool first_lf_paired = n > 0 && p[0] != 0x0A;
    for (std::size_t i = 0; i + 64 < n; i += 64) {
        const Block b = Look(p + i, kCopy ? out + i : out);
        std::uint64_t lf = b.line_feeds;
        if (b.only_crlf && first_lf_paired) {
            // No line ending here is too long (see the foot of the loop);
            // only a line's first bytes can make it special.
            while (lf) {
                const std::size_t end = i + static_cast<unsigned>(__builtin_ctzll(lf));
                if (may_be_special(starts, p[line], p[line + 1])) return PlainStop{line, end};
                line = end + 1;
                lf &= lf - 1;
            }
        } else {
            const ByteMasks m = Masks(p + i);
            const std::uint64_t before_lf = (lf >> 1) | (static_cast<std::uint64_t>(p[i + 64] == 0x0A) << 63);
            const std::uint64_t bad = (m.returns & ~before_lf) | m.ends;  // a lone CR, or a Ctrl-Z
            if (bad) lf &= (bad & (0 - bad)) - 1;  // only the lines before the first such byte
            while (lf) {
                const std::size_t end = i + static_cast<unsigned>(__builtin_ctzll(lf));
                lf &= lf - 1;
                // No lone CR and no Ctrl-Z stands before this LF (`bad`, and
                // the blocks before): only the length is left to ask.
                if (!fits_whole(text_length(p + line, end - line))) return PlainStop{line, kNoLine};
                if (may_be_special(starts, p[line], p[line + 1])) return PlainStop{line, end};
                const bool lf_alone = !ends_in_cr_lf(p + line, end - line);
                line = end + 1;
                if (lf_alone) return PlainStop{line, kNoLine};
            }
            if (bad) break;
            first_lf_paired = p[i + 64] != 0x0A || p[i + 63] == 0x0D;  // the next block's first LF
        }
        // A line still open must end within the next block to be read
        // whole: its text then ends at i + 126 at most, before a CR LF. A
        // longer one is left to the line path.
        if (!fits_whole(i + 126 - line)) break;
    }
    return PlainStop{line, kNoLine};
}

// Answers the offset of the first LF, CR or Ctrl-Z in p[0, n), or n.
// `Breaks` answers where they stand in 64 bytes.
template <std::uint64_t (*Breaks)(const std::uint8_t*)>
inline std::size_t find_line_break(const std::uint8_t* p, std::size_t n) {
    if (n < 64) {  // near the end of a block only
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == 0x0A || p[i] == 0x0D || p[i] == 0x1A) return i;
        }
        return n;
    }
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        if (const std::uint64_t b = Breaks(p + i)) return i + static_cast<unsigned>(__builtin_ctzll(b));
    }
    // The last 64 bytes again, overlapping: those before i hold no break.
    if (i < n) {
        if (const std::uint64_t b = Breaks(p + n - 64)) return n - 64 + static_cast<unsigned>(__builtin_ctzll(b));
    }
    return n;
}

}  // namespace
}  // namespace talvern
