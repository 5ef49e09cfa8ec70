// The portable build of the scan: the 64-byte loop in plain C++, eight
// bytes to a word, for processors without a vector build here.
#include <cstring>

#include "scan/plain_scan_builds.h"
#include "scan/plain_scan_loop.h"

namespace talvern {

namespace {

// Byte k of the block is byte k % 8 of word k / 8 counted from the word's
// low end, on either byte order.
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

std::uint64_t breaks_portable(const std::uint8_t* p) {
    std::uint64_t mask = 0;
    for (std::size_t at = 0; at < 64; at += 8) {
        const std::uint64_t w = load_word(p + at);
        mask |= gathered(equal_bytes(w, 0x0A) | equal_bytes(w, 0x0D) | equal_bytes(w, 0x1A)) << at;
    }
    return mask;
}

}  // namespace

PlainStop measure_plain_lines_portable(const std::uint8_t* p, std::size_t n, const LineStarts& starts) {
    return measure_plain_lines<look_portable<false>, masks_portable, false>(p, n, nullptr, starts);
}

PlainStop copy_plain_lines_portable(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts) {
    return measure_plain_lines<look_portable<true>, masks_portable, true>(p, n, out, starts);
}

std::size_t find_line_break_portable(const std::uint8_t* p, std::size_t n) {
    return find_line_break<breaks_portable>(p, n);
}

}  // namespace talvern
