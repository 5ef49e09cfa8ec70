// Archive and program signatures, the encodings that a Shift-JIS log would
// not be, and lines that end in CR alone.
#include "run/first_block.h"

#include <cstring>

#include "base/byte_classes.h"
#include "base/utf8.h"

namespace talvern {

namespace {

struct Signature {
    InputSign sign;
    const char* bytes;
    std::size_t length;
};

// Each format's magic number, at offset 0.
constexpr Signature kSignatures[] = {
    {InputSign::zip, "PK\x03\x04", 4},
    {InputSign::zip, "PK\x05\x06", 4},  // an empty archive
    {InputSign::zip, "PK\x07\x08", 4},  // a spanned one
    {InputSign::gzip, "\x1F\x8B", 2},
    {InputSign::xz, "\xFD" "7zXZ\x00", 6},
    {InputSign::zstd, "\x28\xB5\x2F\xFD", 4},
    {InputSign::seven_zip, "7z\xBC\xAF\x27\x1C", 6},
    {InputSign::binary, "\x7F" "ELF", 4},
    {InputSign::binary, "\xCF\xFA\xED\xFE", 4},  // Mach-O, 64-bit
    {InputSign::binary, "\xCE\xFA\xED\xFE", 4},  // Mach-O, 32-bit
};

// An MZ header whose 32-bit little-endian offset at 0x3C points at "PE\0\0".
bool is_portable_executable(const std::uint8_t* bytes, std::size_t n) {
    if (n < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const std::uint32_t at = static_cast<std::uint32_t>(bytes[0x3C]) | static_cast<std::uint32_t>(bytes[0x3D]) << 8 |
                             static_cast<std::uint32_t>(bytes[0x3E]) << 16 | static_cast<std::uint32_t>(bytes[0x3F]) << 24;
    return at <= n - 4 && std::memcmp(bytes + at, "PE\0\0", 4) == 0;
}

// An LHA header: its size and checksum, then "-lh" and the method (0-7, d)
// and "-".
bool is_lha(const std::uint8_t* bytes, std::size_t n) {
    return n >= 7 && std::memcmp(bytes + 2, "-lh", 3) == 0 && bytes[6] == '-' && bytes[5] >= 0x21 && bytes[5] < 0x7F;
}

bool is_mostly_nul(const std::uint8_t* bytes, std::size_t n) {
    if (n < 512) return false;
    std::size_t nuls = 0;
    for (std::size_t i = 0; i < n; ++i) nuls += bytes[i] == 0;
    return 8 * nuls >= n;
}

bool is_trail_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

bool is_empty_lead_range(std::uint8_t lead) {
    return lead == 0x85 || lead == 0x86 || lead == 0xEB || lead == 0xEC || (lead >= 0xEF && lead <= 0xF9);
}

bool is_euc_byte(std::uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }

// Answers utf16_le or utf16_be where the units' NULs stand as ASCII in
// UTF-16 has them, else none.
InputSign utf16_without_mark(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t units = (n < 4096 ? n : 4096) / 2;
    if (units < 8) return InputSign::none;
    std::size_t high_nul = 0, low_nul = 0;  // as little-endian units: "A\0" and "\0A"
    for (std::size_t i = 0; i < units; ++i) {
        const bool first = bytes[2 * i] == 0, second = bytes[2 * i + 1] == 0;
        if (first && second) return InputSign::none;
        high_nul += second && !first;
        low_nul += first && !second;
    }
    if (4 * high_nul >= units && 8 * low_nul <= high_nul) return InputSign::utf16_le;
    if (4 * low_nul >= units && 8 * high_nul <= low_nul) return InputSign::utf16_be;
    return InputSign::none;
}

bool is_utf8_past_shift_jis(const std::uint8_t* bytes, std::size_t n) {
    bool several_bytes = false;
    for (std::size_t i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Character c = utf8_character(bytes + i, n - i);
        if (c.cut_off) break;
        if (c.length == 0) return false;
        several_bytes = true;
        i += c.length;
    }
    return several_bytes && is_unusual_shift_jis(bytes, n);
}

bool has_cr_line_ends_only(const std::uint8_t* bytes, std::size_t n) {
    if (std::memchr(bytes, 0x0A, n)) return false;
    const void* cr = std::memchr(bytes, 0x0D, n);
    if (!cr) return false;
    const auto after = static_cast<const std::uint8_t*>(cr) + 1;
    return std::memchr(after, 0x0D, static_cast<std::size_t>(bytes + n - after)) != nullptr;
}

}  // namespace

long long first_ctrl_z(const std::uint8_t* bytes, std::size_t n) {
    const void* at = std::memchr(bytes, 0x1A, n);
    return at ? static_cast<const std::uint8_t*>(at) - bytes : -1;
}

EarlyEnd early_end(long long ctrl_z, long long size) {
    EarlyEnd end;
    if (ctrl_z < 0 || size < 0 || size - ctrl_z - 1 <= 16) return end;
    end.at = ctrl_z;
    end.after = size - ctrl_z - 1;
    return end;
}

bool is_euc_jp(const std::uint8_t* bytes, std::size_t n) {
    std::size_t pairs = 0, half_width = 0, triples = 0;
    bool past_half_width = false;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // 8E: one half-width katakana byte follows; 8F: a JIS X 0212 pair.
        const std::size_t length = b == 0x8E ? 2 : b == 0x8F ? 3 : 2;
        if (b != 0x8E && b != 0x8F && !is_euc_byte(b)) return false;
        if (i + length > n) break;
        for (std::size_t k = 1; k < length; ++k) {
            if (!is_euc_byte(bytes[i + k]) || (b == 0x8E && bytes[i + k] > 0xDF)) return false;
        }
        half_width += b == 0x8E;
        triples += b == 0x8F;
        if (length == 2 && b != 0x8E) {
            ++pairs;
            past_half_width = past_half_width || b > 0xDF || bytes[i + 1] > 0xDF;
        }
        i += length;
    }
    // A kana-only log: no other character past ASCII at all.
    if (pairs == 0 && triples == 0 && half_width >= 8) return true;
    return pairs >= 4 && past_half_width;
}

bool is_unusual_shift_jis(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) return true;
        if (!is_lead_byte(b)) continue;
        if (i + 1 == n) break;
        if (!is_trail_byte(bytes[i + 1]) || is_empty_lead_range(b)) return true;
        ++i;
    }
    return false;
}

InputSign sign_of_first_block(const std::uint8_t* bytes, std::size_t n) {
    for (const Signature& s : kSignatures) {
        if (n >= s.length && std::memcmp(bytes, s.bytes, s.length) == 0) return s.sign;
    }
    // "BZh" and the block size, 1 to 9 hundred kB.
    if (n >= 4 && std::memcmp(bytes, "BZh", 3) == 0 && bytes[3] >= '1' && bytes[3] <= '9') return InputSign::bzip2;
    // A tar header block: the magic "ustar", then NUL (POSIX) or blanks (GNU).
    if (n >= 263 && std::memcmp(bytes + 257, "ustar", 5) == 0 && (bytes[262] == 0 || bytes[262] == ' '))
        return InputSign::tar;
    if (is_lha(bytes, n)) return InputSign::lha;
    if (is_portable_executable(bytes, n)) return InputSign::binary;
    if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return InputSign::utf16;
    // UTF-16's units may hold a 1A byte: it is looked at before the Ctrl-Z.
    const InputSign utf16 = utf16_without_mark(bytes, n);
    if (utf16 != InputSign::none) return utf16;
    if (is_mostly_nul(bytes, n)) return InputSign::binary;
    // Nothing behind a Ctrl-Z is the log.
    if (const void* ctrl_z = std::memchr(bytes, 0x1A, n)) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z) - bytes);
    if (is_utf8_past_shift_jis(bytes, n)) return InputSign::utf8;
    if (is_euc_jp(bytes, n)) return InputSign::euc_jp;
    return has_cr_line_ends_only(bytes, n) ? InputSign::cr_only : InputSign::none;
}

}  // namespace talvern
