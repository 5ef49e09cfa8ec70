// The NEON build of the scan: always there on 64-bit ARM; on 32-bit ARM
// compiled with -mfpu=neon and only called where the processor has NEON.
#include "scan/plain_scan_builds.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include "scan/plain_scan_loop.h"

namespace talvern {

namespace {

// 64 input bytes as four vectors of 16.
struct Bytes64 {
    uint8x16_t v[4];
};

Bytes64 load64(const std::uint8_t* p) {
    return Bytes64{{vld1q_u8(p), vld1q_u8(p + 16), vld1q_u8(p + 32), vld1q_u8(p + 48)}};
}

// NEON has no movemask: each byte of a comparison (0xFF or 0) keeps the
// bit of its place in its group of eight, and pairwise sums gather each
// group's bits into one byte, the first group's in the lowest. (NEON
// numbers lanes from a register's low end on either byte order.)
std::uint64_t mask_of(const uint8x16_t hit[4]) {
    static const std::uint8_t kPlaceBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(kPlaceBits);
    uint8x8_t half[8];
    for (std::size_t k = 0; k < 4; ++k) {
        const uint8x16_t b = vandq_u8(hit[k], bits);
        half[2 * k] = vget_low_u8(b);
        half[2 * k + 1] = vget_high_u8(b);
    }
    const uint8x8_t quarter0 = vpadd_u8(vpadd_u8(half[0], half[1]), vpadd_u8(half[2], half[3]));
    const uint8x8_t quarter1 = vpadd_u8(vpadd_u8(half[4], half[5]), vpadd_u8(half[6], half[7]));
    const uint8x8_t groups = vpadd_u8(quarter0, quarter1);  // byte k: the bits of bytes 8k to 8k + 7
    return vget_lane_u64(vreinterpret_u64_u8(groups), 0);
}

std::uint64_t mask_of(const Bytes64& in, std::uint8_t byte) {
    const uint8x16_t b = vdupq_n_u8(byte);
    const uint8x16_t hit[4] = {vceqq_u8(in.v[0], b), vceqq_u8(in.v[1], b), vceqq_u8(in.v[2], b), vceqq_u8(in.v[3], b)};
    return mask_of(hit);
}

bool any_set(uint8x16_t v) {
#if defined(__aarch64__)
    return vmaxvq_u8(v) != 0;
#else
    const uint8x8_t folded = vorr_u8(vget_low_u8(v), vget_high_u8(v));
    return vget_lane_u64(vreinterpret_u64_u8(folded), 0) != 0;
#endif
}

ByteMasks masks_neon(const std::uint8_t* p) {
    const Bytes64 in = load64(p);
    return ByteMasks{mask_of(in, 0x0A), mask_of(in, 0x0D), mask_of(in, 0x1A)};
}

// See the AVX2 build: CRs must pair with the LF behind them, no Ctrl-Z.
template <bool kCopy>
Block look_neon(const std::uint8_t* p, std::uint8_t* out) {
    const Bytes64 in = load64(p);
    uint8x16_t wrong = vdupq_n_u8(0);
    for (std::size_t k = 0; k < 4; ++k) {
        if constexpr (kCopy) vst1q_u8(out + 16 * k, in.v[k]);
        const uint8x16_t next = vld1q_u8(p + 16 * k + 1);
        const uint8x16_t cr = vceqq_u8(in.v[k], vdupq_n_u8(0x0D));
        const uint8x16_t lf_next = vceqq_u8(next, vdupq_n_u8(0x0A));
        wrong = vorrq_u8(wrong, vorrq_u8(veorq_u8(cr, lf_next), vceqq_u8(in.v[k], vdupq_n_u8(0x1A))));
    }
    return Block{mask_of(in, 0x0A), !any_set(wrong)};
}

// Where the LFs, CRs and Ctrl-Zs stand, all in one mask.
std::uint64_t breaks_neon(const std::uint8_t* p) {
    const Bytes64 in = load64(p);
    uint8x16_t hit[4];
    for (std::size_t k = 0; k < 4; ++k) {
        hit[k] = vorrq_u8(vorrq_u8(vceqq_u8(in.v[k], vdupq_n_u8(0x0A)), vceqq_u8(in.v[k], vdupq_n_u8(0x0D))),
                          vceqq_u8(in.v[k], vdupq_n_u8(0x1A)));
    }
    return mask_of(hit);
}

}  // namespace

PlainStop measure_plain_lines_neon(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    return measure_plain_lines<look_neon<false>, masks_neon, false>(p, n, nullptr, starts);
}

PlainStop copy_plain_lines_neon(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    return measure_plain_lines<look_neon<true>, masks_neon, true>(p, n, out, starts);
}

std::size_t find_line_break_neon(const std::uint8_t* p, std::size_t n) { return find_line_break<breaks_neon>(p, n); }

}  // namespace talvern
#endif
