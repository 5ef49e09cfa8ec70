// The AVX2 build of the scan, compiled with -mavx2; only called where the
// processor has AVX2.
#include "scan/plain_scan_builds.h"

#ifdef TALVERN_X86_64
#include <immintrin.h>

#include "scan/plain_scan_loop.h"

namespace talvern {

namespace {

// Compares 64 bytes as two vectors of 32 and turns the results into 64-bit masks in which bit k
// stands for byte k. The shared loop templates take these functions as arguments: look_avx2 gives
// the quick verdict on each block, masks_avx2 the exact places when that verdict or the pairing of
// the block's first LF fails, and breaks_avx2 serves the search for a line break. The entry points
// at the end only bind them.
std::uint64_t mask_of(__m256i a, __m256i b, __m256i byte) {
    // The cast to 32 unsigned bits matters: a hit in byte 31 makes the movemask's int negative,
    // and widening it with its sign would set bits 32 to 63 as well.
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, byte)));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, byte)));
    return low | static_cast<std::uint64_t>(high) << 32;
}

ByteMasks masks_avx2(const std::uint8_t* p) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return ByteMasks{mask_of(a, b, _mm256_set1_epi8(0x0A)), mask_of(a, b, _mm256_set1_epi8(0x0D)),
                     mask_of(a, b, _mm256_set1_epi8(0x1A))};
}

// A byte is out of place when it is a CR not followed by an LF, an LF
// (from the second place on) not preceded by a CR, or a Ctrl-Z.
__m256i out_of_place(__m256i here, __m256i next) {
    const __m256i cr = _mm256_cmpeq_epi8(here, _mm256_set1_epi8(0x0D));
    const __m256i lf_next = _mm256_cmpeq_epi8(next, _mm256_set1_epi8(0x0A));
    // The XOR cancels where both hold or neither does: a CR at 5 and an LF at 6 leave byte 5
    // clear, while a CR before 'a', or an 'a' before an LF, marks it.
    return _mm256_or_si256(_mm256_xor_si256(cr, lf_next), _mm256_cmpeq_epi8(here, _mm256_set1_epi8(0x1A)));
}

template <bool kCopy>
Block look_avx2(const std::uint8_t* p, std::uint8_t* out) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if constexpr (kCopy) {
        // Stores before the verdict is known, so bytes behind the plain lines are written too.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), b);
    }
    // Loaded one byte on, so that each byte lines up with its successor; b1 reaches p[64], which
    // must be readable. An LF at p[0] is no byte's successor here, so the loop checks it apart.
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    const __m256i wrong = _mm256_or_si256(out_of_place(a, a1), out_of_place(b, b1));
    return Block{mask_of(a, b, _mm256_set1_epi8(0x0A)), _mm256_testz_si256(wrong, wrong) != 0};
}

// Where the LFs, CRs and Ctrl-Zs stand, all in one mask.
std::uint64_t breaks_avx2(const std::uint8_t* p) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i lf = _mm256_set1_epi8(0x0A), cr = _mm256_set1_epi8(0x0D), sub = _mm256_set1_epi8(0x1A);
    const __m256i in_a = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr)),
                                         _mm256_cmpeq_epi8(a, sub));
    const __m256i in_b = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr)),
                                         _mm256_cmpeq_epi8(b, sub));
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(in_a));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(in_b));
    return low | static_cast<std::uint64_t>(high) << 32;
}

}  // namespace

PlainStop measure_plain_lines_avx2(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    return measure_plain_lines<look_avx2<false>, masks_avx2, false>(p, n, nullptr, starts);
}

PlainStop copy_plain_lines_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    return measure_plain_lines<look_avx2<true>, masks_avx2, true>(p, n, out, starts);
}

std::size_t find_line_break_avx2(const std::uint8_t* p, std::size_t n) { return find_line_break<breaks_avx2>(p, n); }

}  // namespace talvern
#endif
