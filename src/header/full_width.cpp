// The full-width forms of printable ASCII.
#include "header/full_width.h"

namespace talvern {

namespace {

// What each byte value puts out, for writing without a branch: its output
// bytes in the low 16 bits (first byte lowest), their count above them.
// Bytes without a full-width form go out as themselves; LF as CR LF.
struct OutputForms {
    std::uint32_t of[256];
    constexpr OutputForms() : of() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned code = to_full_width(static_cast<std::uint8_t>(byte));
            of[byte] = code > 0xFF ? (code >> 8 | (code & 0xFFu) << 8 | 2u << 16) : (byte | 1u << 16);
        }
        of[0x0A] = 0x0Du | 0x0Au << 8 | 2u << 16;
    }
};
constexpr OutputForms kOutputForms;

}  // namespace

void write_full_width(Span& span, const std::uint8_t* field, std::size_t count) {
    // Two bytes are stored for every byte, and the place moves on by as
    // many as it puts out: a span has room for two per byte.
    std::uint8_t* out = span.at;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t form = kOutputForms.of[field[i]];
        out[0] = static_cast<std::uint8_t>(form);
        out[1] = static_cast<std::uint8_t>(form >> 8);
        out += form >> 16;
    }
    span.at = out;
}

}  // namespace talvern
