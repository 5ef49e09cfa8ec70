// Archive signatures, and UTF-8 that a Shift-JIS log would not be.
#include "cli/first_block.h"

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
};

bool is_trail_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

bool is_empty_lead_range(std::uint8_t lead) {
    return lead == 0x85 || lead == 0x86 || lead == 0xEB || lead == 0xEC || (lead >= 0xEF && lead <= 0xF9);
}

}  // namespace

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
    // Nothing behind a Ctrl-Z is the log.
    if (const void* ctrl_z = std::memchr(bytes, 0x1A, n)) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z) - bytes);
    bool several_bytes = false;
    for (std::size_t i = 0; i < n;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Character c = utf8_character(bytes + i, n - i);
        if (c.cut_off) break;
        if (c.length == 0) return InputSign::none;
        several_bytes = true;
        i += c.length;
    }
    return several_bytes && is_unusual_shift_jis(bytes, n) ? InputSign::utf8 : InputSign::none;
}

}  // namespace talvern
