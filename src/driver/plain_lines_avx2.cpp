// The AVX2 build of the plain-line scan, compiled with -mavx2; only called
// where the processor has AVX2.
#if defined(__x86_64__)
#include <immintrin.h>

#include "driver/plain_lines_loop.h"

namespace talvern {

namespace {

std::uint64_t mask_of(__m256i a, __m256i b, __m256i byte) {
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, byte)));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, byte)));
    return low | static_cast<std::uint64_t>(high) << 32;
}

ByteMasks scan_avx2(const std::uint8_t* p) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return ByteMasks{mask_of(a, b, _mm256_set1_epi8(0x0A)), mask_of(a, b, _mm256_set1_epi8(0x0D)),
                     mask_of(a, b, _mm256_set1_epi8(0x1A))};
}

}  // namespace

std::size_t measure_plain_lines_avx2(const std::uint8_t* p, std::size_t n) {
    return measure_plain_lines<scan_avx2>(p, n);
}

}  // namespace talvern
#endif
