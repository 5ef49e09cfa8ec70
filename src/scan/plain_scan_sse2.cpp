// The SSE2 build of the scan, which every x86-64 processor runs.
#include "scan/plain_scan_builds.h"

#ifdef TALVERN_X86_64
#include <emmintrin.h>

#include "scan/plain_scan_loop.h"

namespace talvern {

namespace {

// Works through a 64-byte block in four vectors of 16, with SSE2 instructions alone. The shared
// loop calls look_sse2 on each block and turns to masks_sse2 where CRs and LFs do not pair up or a
// Ctrl-Z stands; find_line_break uses breaks_sse2. In the masks, bit k stands for byte k of the
// block.
std::uint64_t mask_of(const __m128i v[4], __m128i byte) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], byte)));
        // Each movemask fills 16 bits, so vector 2 lands at bits 32 to 47; the widening comes
        // first because a 32-bit value cannot be shifted by 32 or 48.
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
        // For k = 3 this reads p[49] to p[64], one byte behind the block, so that a CR in the last
        // place still meets its LF.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const __m128i cr = _mm_cmpeq_epi8(v[k], _mm_set1_epi8(0x0D));
        const __m128i lf_next = _mm_cmpeq_epi8(next, _mm_set1_epi8(0x0A));
        wrong = _mm_or_si128(wrong, _mm_or_si128(_mm_xor_si128(cr, lf_next), _mm_cmpeq_epi8(v[k], _mm_set1_epi8(0x1A))));
    }
    // Each byte of wrong is 0xFF or 0, so its top bit, which is all that movemask sees, tells
    // enough.
    return Block{mask_of(v, _mm_set1_epi8(0x0A)), _mm_movemask_epi8(wrong) == 0};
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

}  // namespace

PlainStop measure_plain_lines_sse2(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    return measure_plain_lines<look_sse2<false>, masks_sse2, false>(p, n, nullptr, starts);
}

PlainStop copy_plain_lines_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    // Both flags must agree: the first makes look_sse2 store, the second makes the loop move out
    // along with p.
    return measure_plain_lines<look_sse2<true>, masks_sse2, true>(p, n, out, starts);
}

std::size_t find_line_break_sse2(const std::uint8_t* p, std::size_t n) { return find_line_break<breaks_sse2>(p, n); }

}  // namespace talvern
#endif
