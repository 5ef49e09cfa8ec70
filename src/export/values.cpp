// Values of a message in UTF-8.
#include "export/values.h"

#include "header/full_width.h"

namespace talvern {

namespace {

bool all_digits(const TagValue& v, std::size_t n) {
    if (v.length != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (v.bytes[i] < '0' || v.bytes[i] > '9') return false;
    }
    return true;
}

void put_ascii(ValueText& out, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.bytes[out.length++] = bytes[i];
    out.columns += static_cast<unsigned>(n);
}

void put_character(ValueText& out, std::uint32_t cp, unsigned columns, bool shown) {
    if (shown && (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) cp = '?';
    out.length += put_utf8(cp, out.bytes + out.length);
    out.columns += columns;
}

}  // namespace

ValueForm form_of_keyword(int keyword) {
    switch (keyword) {
    case kForum:
    case kNumber:
    case kComment:
        return ValueForm::ascii_back;
    case kDate:
        return ValueForm::date;
    case kTime:
        return ValueForm::time;
    default:
        return ValueForm::text;
    }
}

void value_text(const TagValue& value, ValueForm form, bool shown, ValueText& out) {
    out.length = 0;
    out.columns = 0;
    out.replaced = 0;
    const std::uint8_t* b = value.bytes;
    if (form == ValueForm::date && all_digits(value, 8)) {
        put_ascii(out, b, 4);
        put_ascii(out, reinterpret_cast<const std::uint8_t*>("-"), 1);
        put_ascii(out, b + 4, 2);
        put_ascii(out, reinterpret_cast<const std::uint8_t*>("-"), 1);
        put_ascii(out, b + 6, 2);
        return;
    }
    if (form == ValueForm::time && all_digits(value, 4)) {
        put_ascii(out, b, 2);
        put_ascii(out, reinterpret_cast<const std::uint8_t*>(":"), 1);
        put_ascii(out, b + 2, 2);
        return;
    }
    const std::uint8_t* end = b + value.length;
    while (b < end) {
        const Cp932Character c = read_cp932(b, static_cast<std::size_t>(end - b));
        if (form == ValueForm::ascii_back && c.bytes == 2) {
            const int ascii = from_full_width(b[0], b[1]);
            if (ascii >= 0) {
                put_character(out, static_cast<std::uint32_t>(ascii), 1, shown);
                b += 2;
                continue;
            }
        }
        out.replaced += c.replaced;
        put_character(out, c.code_point, c.columns, shown);
        b += c.bytes;
    }
}

namespace {

// The UTF-8 of every code of the table, for reading text at speed: its
// bytes from the lowest, and their count in the top byte (0: no character).
struct Utf8Forms {
    std::uint32_t of[kCp932CodeCount];
    Utf8Forms() : of() {
        for (std::size_t i = 0; i < kCp932CodeCount; ++i) {
            const std::uint32_t entry = kCp932Codes[i];
            if (!(entry & kCp932Read)) continue;
            std::uint8_t u[4];
            const std::size_t n = put_utf8(entry & 0xFFFF, u);
            std::uint32_t form = 0;
            for (std::size_t k = n; k-- > 0;) form = form << 8 | u[k];
            of[i] = form | static_cast<std::uint32_t>(n) << 24;
        }
    }
};

const Utf8Forms& utf8_forms() {
    static const Utf8Forms forms;
    return forms;
}

// Puts the (up to three) bytes of a form; there is room for four.
inline std::size_t put_form(std::uint32_t form, std::uint8_t* o) {
    o[0] = static_cast<std::uint8_t>(form);
    o[1] = static_cast<std::uint8_t>(form >> 8);
    o[2] = static_cast<std::uint8_t>(form >> 16);
    return form >> 24;
}

}  // namespace

std::size_t utf8_of_piece(Cp932Stream& s, const std::uint8_t* p, std::size_t n, bool ends, std::uint8_t* out) {
    const Utf8Forms& forms = utf8_forms();
    std::uint8_t* o = out;
    if (s.holding && n > 0) {
        const std::uint8_t two[2] = {s.held, p[0]};
        const Cp932Character c = read_cp932(two, 2);
        s.holding = false;
        s.replaced += c.replaced;
        o += put_utf8(c.code_point, o);
        if (c.bytes == 2) {
            ++p;
            --n;
        }
    }
    const std::uint8_t* end = p + n;
    while (p < end) {
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        const std::uint8_t b = *p;
        if (is_cp932_lead(b)) {
            if (end - p >= 2) {
                const std::size_t index = cp932_index(b, p[1]);
                const std::uint32_t form = index < kCp932CodeCount ? forms.of[index] : 0;
                if (form) {  // the usual case: a character of two bytes
                    o += put_form(form, o);
                    p += 2;
                    continue;
                }
            } else if (!ends) {
                s.held = b;  // a lead byte; its trail may come with the next piece
                s.holding = true;
                break;
            }
        }
        const Cp932Character c = read_cp932(p, static_cast<std::size_t>(end - p));
        s.replaced += c.replaced;
        o += put_utf8(c.code_point, o);
        p += c.bytes;
    }
    if (ends && s.holding) {
        s.holding = false;
        ++s.replaced;
        o += put_utf8(kReplacementCharacter, o);
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace talvern
