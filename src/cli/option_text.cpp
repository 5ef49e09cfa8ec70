// UTF-8 in, Shift-JIS out, for the texts of the options.
#include "cli/option_text.h"

#include <algorithm>
#include <cstdint>

#include "cli/cp932_table.h"

namespace talvern {

namespace {

constexpr unsigned kNoCharacter = ~0u;

// Reads the character that starts at `p` and moves `p` behind it; answers
// kNoCharacter for bytes that are no well-formed UTF-8 (Unicode's table of
// well-formed byte sequences: the second byte's range depends on the first).
unsigned next_character(const unsigned char*& p) {
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    unsigned length, low = 0x80, high = 0xBF, cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;   // no overlong form
        if (b0 == 0xED) high = 0x9F;  // no surrogate
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;   // no overlong form
        if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kNoCharacter;
    }
    for (unsigned k = 1; k < length; ++k) {
        const unsigned b = p[k];  // a NUL ends the text and fails here
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return kNoCharacter;
        cp = cp << 6 | (b & 0x3F);
    }
    p += length;
    return cp;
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
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (next_character(p) == kNoCharacter) return false;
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
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (shift_jis_form(next_character(p)) < 0) return false;
    }
    auto in = reinterpret_cast<const unsigned char*>(text);
    auto out = reinterpret_cast<unsigned char*>(text);
    while (*in) {
        const auto form_bytes = static_cast<unsigned>(shift_jis_form(next_character(in)));
        if (form_bytes > 0xFF) *out++ = static_cast<unsigned char>(form_bytes >> 8);
        *out++ = static_cast<unsigned char>(form_bytes);
    }
    *out = 0;
    return true;
}

std::size_t utf8_from_utf16(const char16_t* text, char* out) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    for (const char16_t* p = text; *p; ++p) {
        unsigned cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned>(p[1]) - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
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
    }
    *o = 0;
    return static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out));
}

}  // namespace talvern
