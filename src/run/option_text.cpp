// UTF-8 in, Shift-JIS out, for the texts of the options.
#include "run/option_text.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace talvern {

namespace {

constexpr unsigned kNoCharacter = ~0u;

// Reads the character that starts at `p` (before `end`) and moves `p`
// behind it; answers kNoCharacter for bytes that are no well-formed UTF-8.
unsigned next_character(const unsigned char*& p, const unsigned char* end) {
    const Utf8Character c = utf8_character(p, static_cast<std::size_t>(end - p));
    if (c.length == 0) return kNoCharacter;
    p += c.length;
    return c.code_point;
}

}  // namespace

bool is_valid_utf8(const char* text) {
    auto p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + std::strlen(text);
    while (p < end) {
        if (next_character(p, end) == kNoCharacter) return false;
    }
    return true;
}

bool to_shift_jis(char* text, TextForm form) {
    // Plain ASCII, and a text that is not valid UTF-8 (Shift-JIS bytes, say),
    // stay as they are.
    if (form != TextForm::utf8 || !is_valid_utf8(text)) return true;
    bool high = false;
    for (const char* p = text; *p; ++p) high = high || static_cast<unsigned char>(*p) >= 0x80;
    if (!high) return true;
    // A character without a form leaves the whole text as it is.
    const auto end = reinterpret_cast<const unsigned char*>(text) + std::strlen(text);
    for (auto p = reinterpret_cast<const unsigned char*>(text); p < end;) {
        if (shift_jis_form(next_character(p, end)) < 0) return false;
    }
    auto in = reinterpret_cast<const unsigned char*>(text);
    auto out = reinterpret_cast<unsigned char*>(text);
    while (in < end) {
        const auto form_bytes = static_cast<unsigned>(shift_jis_form(next_character(in, end)));
        if (form_bytes > 0xFF) *out++ = static_cast<unsigned char>(form_bytes >> 8);
        *out++ = static_cast<unsigned char>(form_bytes);
    }
    *out = 0;
    return true;
}

std::size_t user_text_of_shift_jis(const char* text, TextForm form, char* out) {
    auto* o = reinterpret_cast<std::uint8_t*>(out);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    const std::size_t n = std::strlen(text);
    if (form != TextForm::utf8) {
        std::memcpy(o, p, n + 1);
        return n;
    }
    for (const std::uint8_t* end = p + n; p < end;) {
        const Cp932Character c = read_cp932(p, static_cast<std::size_t>(end - p));
        p += c.bytes;
        o += put_utf8(c.replaced ? '?' : c.code_point, o);
    }
    *o = 0;
    return static_cast<std::size_t>(o - reinterpret_cast<std::uint8_t*>(out));
}

}  // namespace talvern
