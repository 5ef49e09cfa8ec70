// The portable and SSE2 builds of the scan, and the one choice among builds.
#include "scan/plain_scan.h"

#include <cstring>

#include "scan/plain_scan_loop.h"
#include "sys/processor.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#define TALVERN_X86_64 1
#endif
#if defined(__aarch64__) || defined(__ARM_NEON)
#define TALVERN_NEON 1  // every such processor has NEON
#elif defined(__arm__)
#define TALVERN_NEON 1
#define TALVERN_NEON_AT_RUN_TIME 1  // built with -mfpu=neon, called only where it is there
#endif

namespace talvern {

PlainStop measure_plain_lines_scalar(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_scalar(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_scalar(const std::uint8_t* p, std::size_t n);

#ifdef TALVERN_X86_64
PlainStop measure_plain_lines_avx2(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_avx2(const std::uint8_t* p, std::size_t n);
#endif
#ifdef TALVERN_NEON
PlainStop measure_plain_lines_neon(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_neon(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_neon(const std::uint8_t* p, std::size_t n);
#endif

namespace {

// The portable build reads eight bytes to a word. Byte k of the block is
// byte k % 8 of word k / 8 counted from the word's low end, on either byte
// order.
std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of w that equals `byte` (no carry crosses a
// byte: the low seven bits are added apart from the high one).
std::uint64_t equal_bytes(std::uint64_t w, std::uint8_t byte) {
    const std::uint64_t x = w ^ (0x0101010101010101ull * byte);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The high bits of the eight bytes gathered into the low eight bits, byte
// k's into bit k: each lands alone in the top byte of the product.
std::uint64_t gathered(std::uint64_t high_bits) { return ((high_bits >> 7) * 0x0102040810204080ull) >> 56; }

ByteMasks masks_portable(const std::uint8_t* p) {
    ByteMasks m{0, 0, 0};
    for (std::size_t at = 0; at < 64; at += 8) {
        const std::uint64_t w = load_word(p + at);
        m.line_feeds |= gathered(equal_bytes(w, 0x0A)) << at;
        m.returns |= gathered(equal_bytes(w, 0x0D)) << at;
        m.ends |= gathered(equal_bytes(w, 0x1A)) << at;
    }
    return m;
}

// See the AVX2 build: CRs must pair with the LF behind them, no Ctrl-Z.
template <bool kCopy>
Block look_portable(const std::uint8_t* p, std::uint8_t* out) {
    if constexpr (kCopy) std::memcpy(out, p, 64);
    std::uint64_t line_feeds = 0;
    std::uint64_t wrong = 0;
    for (std::size_t at = 0; at < 64; at += 8) {
        const std::uint64_t w = load_word(p + at);
        const std::uint64_t lf_next = equal_bytes(load_word(p + at + 1), 0x0A);
        line_feeds |= gathered(equal_bytes(w, 0x0A)) << at;
        wrong |= (equal_bytes(w, 0x0D) ^ lf_next) | equal_bytes(w, 0x1A);
    }
    return Block{line_feeds, wrong == 0};
}

PlainStop measure_plain_lines_portable(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    return measure_plain_lines<look_portable<false>, masks_portable, false>(p, n, nullptr, starts);
}

PlainStop copy_plain_lines_portable(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    return measure_plain_lines<look_portable<true>, masks_portable, true>(p, n, out, starts);
}

std::uint64_t breaks_portable(const std::uint8_t* p) {
    std::uint64_t mask = 0;
    for (std::size_t at = 0; at < 64; at += 8) {
        const std::uint64_t w = load_word(p + at);
        mask |= gathered(equal_bytes(w, 0x0A) | equal_bytes(w, 0x0D) | equal_bytes(w, 0x1A)) << at;
    }
    return mask;
}

std::size_t find_line_break_portable(const std::uint8_t* p, std::size_t n) {
    return find_line_break<breaks_portable>(p, n);
}

#ifdef TALVERN_X86_64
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
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const __m128i cr = _mm_cmpeq_epi8(v[k], _mm_set1_epi8(0x0D));
        const __m128i lf_next = _mm_cmpeq_epi8(next, _mm_set1_epi8(0x0A));
        wrong = _mm_or_si128(wrong, _mm_or_si128(_mm_xor_si128(cr, lf_next), _mm_cmpeq_epi8(v[k], _mm_set1_epi8(0x1A))));
    }
    return Block{mask_of(v, _mm_set1_epi8(0x0A)), _mm_movemask_epi8(wrong) == 0};
}

PlainStop measure_plain_lines_sse2(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    return measure_plain_lines<look_sse2<false>, masks_sse2, false>(p, n, nullptr, starts);
}

PlainStop copy_plain_lines_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    return measure_plain_lines<look_sse2<true>, masks_sse2, true>(p, n, out, starts);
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
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

#ifdef TALVERN_NEON
bool has_neon() {
#ifdef TALVERN_NEON_AT_RUN_TIME
    return sys_reports_arm_neon();
#else
    return true;
#endif
}
#endif

constexpr ScanBuild kScalar{measure_plain_lines_scalar, copy_plain_lines_scalar, find_line_break_scalar};
constexpr ScanBuild kPortable{measure_plain_lines_portable, copy_plain_lines_portable, find_line_break_portable};
#ifdef TALVERN_X86_64
constexpr ScanBuild kSse2{measure_plain_lines_sse2, copy_plain_lines_sse2, find_line_break_sse2};
constexpr ScanBuild kAvx2{measure_plain_lines_avx2, copy_plain_lines_avx2, find_line_break_avx2};
#endif
#ifdef TALVERN_NEON
constexpr ScanBuild kNeon{measure_plain_lines_neon, copy_plain_lines_neon, find_line_break_neon};
#endif

const ScanBuild& choose_best() {
#if defined(TALVERN_X86_64)
    return has_avx2() ? kAvx2 : kSse2;
#elif defined(TALVERN_NEON)
    return has_neon() ? kNeon : kPortable;
#else
    return kPortable;
#endif
}

}  // namespace

const ScanBuild& best_scan() {
    static const ScanBuild& best = choose_best();  // once, also when threads ask at once
    return best;
}

const ScanBuild* scan_build(ScanKind kind) {
    switch (kind) {
        case ScanKind::best:
            return &best_scan();
        case ScanKind::scalar:
            return &kScalar;
        case ScanKind::portable:
            return &kPortable;
#ifdef TALVERN_X86_64
        case ScanKind::sse2:
            return &kSse2;
        case ScanKind::avx2:
            return has_avx2() ? &kAvx2 : nullptr;
#endif
#ifdef TALVERN_NEON
        case ScanKind::neon:
            return has_neon() ? &kNeon : nullptr;
#endif
        default:
            return nullptr;
    }
}

}  // namespace talvern
