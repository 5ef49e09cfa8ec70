// UTF-8 in, Shift-JIS out, for the texts of the options.
#include "cli/option_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/byte_classes.h"
#include "base/utf8.h"
#include "cli/cp932_table.h"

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

int shift_jis_form(unsigned code_point) {
    if (code_point > 0xFFFF) return -1;
    const std::uint32_t key = code_point << 16;
    const std::uint32_t* end = kCp932Forms + kCp932FormCount;
    const std::uint32_t* at = std::lower_bound(kCp932Forms, end, key);
    if (at == end || (*at >> 16) != code_point) return -1;
    return static_cast<int>(*at & 0xFFFF);
}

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

namespace {

// The character of a Shift-JIS form, or -1; where several characters share
// the form, the lowest.
long code_point_of_form(unsigned form) {
    for (std::size_t i = 0; i < kCp932FormCount; ++i) {
        if ((kCp932Forms[i] & 0xFFFF) == form) return static_cast<long>(kCp932Forms[i] >> 16);
    }
    return -1;
}

char* put_utf8(unsigned cp, char* out) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        *o++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<unsigned char>(0xC0 | cp >> 6);
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<unsigned char>(0xE0 | cp >> 12);
        *o++ = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<unsigned char>(0xF0 | cp >> 18);
        *o++ = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    return reinterpret_cast<char*>(o);
}

}  // namespace

std::size_t user_text_of_shift_jis(const char* text, TextForm form, char* out) {
    char* o = out;
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned form_bytes = *p++;
        if (form != TextForm::utf8) {
            *o++ = static_cast<char>(form_bytes);
            continue;
        }
        if (is_lead_byte(static_cast<std::uint8_t>(form_bytes)) && *p) form_bytes = form_bytes << 8 | *p++;
        const long cp = form_bytes < 0x80 ? static_cast<long>(form_bytes) : code_point_of_form(form_bytes);
        o = put_utf8(cp < 0 ? '?' : static_cast<unsigned>(cp), o);
    }
    *o = 0;
    return static_cast<std::size_t>(o - out);
}

}  // namespace talvern
