/*
 * Moves runs of ordinary lines from the reader's block to the writer, testing 64 bytes at a time.
 * Small block functions report where LF, CR and Ctrl-Z stand as 64-bit masks, and the templates
 * measure_plain_lines and find_line_break run them over n bytes. Their portable, SSE2 and AVX2
 * builds are gathered in Scan tables, one of which is picked at startup and called through from
 * then on. copy_plain_lines mends a run's last line ending where it is an LF alone, then moves the
 * reader on.
 */
#include "driver/plain_lines.h"

#include <cstring>

#include "driver/line_break.h"

#include "driver/plain_lines_loop.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#define TALVERN_X86_64 1
#endif

namespace talvern {

#ifdef TALVERN_X86_64
PlainStop measure_plain_lines_avx2(const std::uint8_t* p, std::size_t n);
PlainStop copy_plain_lines_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out);
std::size_t find_line_break_avx2(const std::uint8_t* p, std::size_t n);
#endif

namespace {

// Bit k of each mask stands for p[k]: an LF at p[3] sets bit 3 of line_feeds.
ByteMasks masks_portable(const std::uint8_t* p) {
    ByteMasks m{0, 0, 0};
    for (int k = 0; k < 64; ++k) {
        m.line_feeds |= static_cast<std::uint64_t>(p[k] == 0x0A) << k;
        m.returns |= static_cast<std::uint64_t>(p[k] == 0x0D) << k;
        m.ends |= static_cast<std::uint64_t>(p[k] == 0x1A) << k;
    }
    return m;
}

template <bool kCopy>
Block look_portable(const std::uint8_t* p, std::uint8_t* out) {
    // The block goes out before it is judged; bytes behind the plain part don't count, as
    // copy_plain_lines moves writer.used by stop.plain alone.
    if constexpr (kCopy) std::memcpy(out, p, 64);
    const ByteMasks m = masks_portable(p);
    // Bit k tells whether p[k + 1] is an LF, so bit 63 needs p[64] and 65 bytes must be readable.
    // CR LF at 4 and 5 sets bit 4 both here and in the CR mask; an LF alone at 5 sets it only
    // here, and the masks differ.
    const std::uint64_t next_lf = (m.line_feeds >> 1) | (static_cast<std::uint64_t>(p[64] == 0x0A) << 63);
    return Block{m.line_feeds, m.returns == next_lf && m.ends == 0};
}

PlainStop measure_plain_lines_portable(const std::uint8_t* p, std::size_t n) {
    return measure_plain_lines<look_portable<false>, masks_portable, false>(p, n, nullptr);
}

PlainStop copy_plain_lines_portable(const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
    return measure_plain_lines<look_portable<true>, masks_portable, true>(p, n, out);
}

std::uint64_t breaks_portable(const std::uint8_t* p) {
    const ByteMasks m = masks_portable(p);
    return m.line_feeds | m.returns | m.ends;
}

std::size_t find_line_break_portable(const std::uint8_t* p, std::size_t n) {
    return find_line_break<breaks_portable>(p, n);
}

#ifdef TALVERN_X86_64
// Each compare gives 16 bits, shifted to their place: a match in byte 2 of v[1] becomes bit 18.
std::uint64_t mask_of(const __m128i v[4], __m128i byte) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], byte)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * k);
    }
    return mask;
}

ByteMasks masks_sse2(const std::uint8_t* p) {
    __m128i v[4];
    for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return ByteMasks{mask_of(v, _mm_set1_epi8(0x0A)), mask_of(v, _mm_set1_epi8(0x0D)), mask_of(v, _mm_set1_epi8(0x1A))};
}

// See the AVX2 build: CRs must pair with the LF behind them, no Ctrl-Z.
template <bool kCopy>
Block look_sse2(const std::uint8_t* p, std::uint8_t* out) {
    __m128i v[4];
    __m128i wrong = _mm_setzero_si128();
    for (std::size_t k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v[k]);
        // Shifted by one byte, so that each byte of v[k] lines up with the one behind it; the last
        // load reaches p[64].
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const __m128i cr = _mm_cmpeq_epi8(v[k], _mm_set1_epi8(0x0D));
        const __m128i lf_next = _mm_cmpeq_epi8(next, _mm_set1_epi8(0x0A));
        // The XOR is set where a CR has no LF behind it, or an LF has no CR before it. Gathering
        // faults in one vector leaves a single test at the end.
        wrong = _mm_or_si128(wrong, _mm_or_si128(_mm_xor_si128(cr, lf_next), _mm_cmpeq_epi8(v[k], _mm_set1_epi8(0x1A))));
    }
    return Block{mask_of(v, _mm_set1_epi8(0x0A)), _mm_movemask_epi8(wrong) == 0};
}

PlainStop measure_plain_lines_sse2(const std::uint8_t* p, std::size_t n) {
    return measure_plain_lines<look_sse2<false>, masks_sse2, false>(p, n, nullptr);
}

PlainStop copy_plain_lines_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
    return measure_plain_lines<look_sse2<true>, masks_sse2, true>(p, n, out);
}

std::uint64_t breaks_sse2(const std::uint8_t* p) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return mask;
}

std::size_t find_line_break_sse2(const std::uint8_t* p, std::size_t n) { return find_line_break<breaks_sse2>(p, n); }

bool has_avx2() {
    // Needed because best_scan runs while globals are initialised, possibly before the runtime has
    // filled in the processor's features.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// A build of the scans: measuring only, copying as it measures, and
// finding a line break.
struct Scan {
    PlainStop (*measure)(const std::uint8_t*, std::size_t);
    PlainStop (*copy)(const std::uint8_t*, std::size_t, std::uint8_t*);
    std::size_t (*find)(const std::uint8_t*, std::size_t);
};

constexpr Scan kPortable{measure_plain_lines_portable, copy_plain_lines_portable, find_line_break_portable};
#ifdef TALVERN_X86_64
constexpr Scan kSse2{measure_plain_lines_sse2, copy_plain_lines_sse2, find_line_break_sse2};
constexpr Scan kAvx2{measure_plain_lines_avx2, copy_plain_lines_avx2, find_line_break_avx2};
#endif

Scan best_scan() {
#ifdef TALVERN_X86_64
    // SSE2 is part of x86-64 itself, so only AVX2 has to be asked for.
    return has_avx2() ? kAvx2 : kSse2;
#else
    return kPortable;
#endif
}

// Chosen before main runs, so that every thread finds it set; only
// use_plain_scan changes it (tests, before any conversion).
Scan chosen_scan = best_scan();

inline const Scan& scan() { return chosen_scan; }

// Below this much room in the output buffer the scan only measures, and
// the lines are copied after it (across the buffer's flush: buffers go out
// full).
constexpr std::size_t kRoomToCopyInto = 4096;

}  // namespace

std::size_t find_line_break(const std::uint8_t* p, std::size_t n) { return scan().find(p, n); }

bool use_plain_scan(PlainScan scan) {
    switch (scan) {
        case PlainScan::best:
            chosen_scan = best_scan();
            return true;
        case PlainScan::portable:
            chosen_scan = kPortable;
            return true;
#ifdef TALVERN_X86_64
        case PlainScan::sse2:
            chosen_scan = kSse2;
            return true;
        case PlainScan::avx2:
            if (!has_avx2()) return false;
            chosen_scan = kAvx2;
            return true;
#endif
        // Elsewhere than on x86-64, sse2 and avx2 end here too, and the chosen scan stays.
        default:
            return false;
    }
}

bool copy_plain_lines(LogReader& reader, LogWriter& writer, LineBuffer& next) {
    static const std::uint8_t kCrLf[2] = {0x0D, 0x0A};
    if (at_end_of_input(reader)) return false;
    for (;;) {
        const std::uint8_t* p = reader.block + reader.position;
        const std::size_t available = reader.filled - reader.position;
        const std::size_t room = writer.capacity - writer.used;
        PlainStop stop;
        std::size_t n;
        if (room >= kRoomToCopyInto) {
            // The lines are copied as they are scanned; one byte of room is
            // kept for a CR to add.
            std::uint8_t* out = writer.buffer + writer.used;
            stop = scan().copy(p, available < room ? available : room - 1, out);
            n = stop.plain;
            writer.used += n;
            // Turns the last LF into CR LF in place: "ab" LF has n = 3, so out[2] becomes CR,
            // out[3] LF, and four bytes are used. With n = 1 the run is just an LF, with no byte
            // before it to look at.
            if (n > 0 && (n < 2 || p[n - 2] != 0x0D)) {  // ends in an LF alone
                out[n - 1] = 0x0D;
                out[n] = 0x0A;
                writer.used += 1;
            }
        } else {
            stop = scan().measure(p, available);
            n = stop.plain;
            if (n >= 2 && p[n - 2] == 0x0D) {
                write_raw(writer, p, n);
            } else if (n > 0) {  // ends in an LF alone
                write_raw(writer, p, n - 1);
                write_raw(writer, kCrLf, 2);
            }
        }
        reader.position += n;
        if (stop.next_end != kNoLine) {
            // The line that stopped the run is whole and needs no other
            // care: hand it over as the reader would.
            const std::size_t end = stop.next_end;
            // Both n and end count from p, and end is the LF's index. With n = 10, end = 15 and a
            // CR at p[14], the line is 4 bytes long; the position, already moved by 10, gains 6
            // and stands behind the LF.
            const std::size_t length = end - n - (end > n && p[end - 1] == 0x0D ? 1 : 0);
            next.line = Line{p + n, length, true};
            reader.position += end + 1 - n;
            return true;
        }
        // Another turn is worthwhile only after a run that ended in an LF alone, since more plain
        // lines may follow it. An empty run, or one ending in CR LF, leaves the next line to
        // read_log_line.
        if (n == 0 || p[n - 1] != 0x0A || (n >= 2 && p[n - 2] == 0x0D)) return false;
    }
}

}  // namespace talvern
