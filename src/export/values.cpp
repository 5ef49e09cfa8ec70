// Values of a message in UTF-8.
#include "export/values.h"

#include <cstring>

#include "base/byte_words.h"
#include "base/tagged_words.h"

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

inline bool is_quotable(std::uint32_t cp) { return cp < 0x20 || cp == '"' || cp == '\\' || (cp >= 0x7F && cp < 0xA0); }

// Two bytes as one number, as the processor reads them.
inline std::uint16_t pair_of(const std::uint8_t* p) {
    std::uint16_t pair;
    std::memcpy(&pair, p, 2);
    return pair;
}

void put_character(ValueText& out, std::uint32_t cp, unsigned columns, Controls controls) {
    if (controls != Controls::kept && (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)))
        cp = controls == Controls::shown ? '?' : kReplacementCharacter;
    out.quotable = out.quotable || is_quotable(cp);
    out.length += put_utf8(cp, out.bytes + out.length);
    out.columns += columns;
}

// For reading text at speed: the UTF-8 of every two-byte code by its two
// bytes at once, indexed by them as this processor reads two bytes as one
// number (pair_of), 64 Ki entries of four bytes: the form's bytes from the
// first, then a byte of its count, plus 4 for a wide character; 0 where the
// pair is no character of two bytes, or one read one by one. An entry is
// read as one number too, so where that byte lies in it is found here.
// The characters of one byte past 0x80 (half-width katakana) by their byte,
// the same way, where their form has three bytes (all but none).
struct Utf8Forms {
    std::uint32_t of[256 * 256];
    std::uint32_t single[256];
    unsigned count_shift;  // the count's byte is (entry >> count_shift) & 0xFF
    std::uint32_t three;   // an entry's count bits where its form has three bytes
    Utf8Forms() : of(), single() {
        const std::uint8_t last_byte[4] = {0, 0, 0, 1};
        std::uint32_t probe;
        std::memcpy(&probe, last_byte, 4);
        count_shift = probe == 1 ? 0 : 24;
        three = 3u << count_shift;
        const auto form_of = [](std::uint32_t code) {
            std::uint8_t form[4];
            const std::size_t n = put_utf8(code & 0xFFFF, form);
            form[3] = static_cast<std::uint8_t>(n | (code & kCp932Wide ? 4 : 0));
            std::uint32_t entry;
            std::memcpy(&entry, form, 4);
            return entry;
        };
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const std::uint32_t code = kCp932Codes[b - 0x80];
            if (!is_cp932_lead(static_cast<std::uint8_t>(b)) && (code & kCp932Read) && !is_quotable(code & 0xFFFF) &&
                (code & 0xFFFF) >= 0x800) {
                single[b] = form_of(code);
            }
        }
        for (unsigned lead = 0x80; lead < 0x100; ++lead) {
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const std::uint8_t pair[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
                const std::size_t index = cp932_index(pair[0], pair[1]);
                if (index >= kCp932CodeCount || !(kCp932Codes[index] & kCp932Read)) continue;
                if (is_quotable(kCp932Codes[index] & 0xFFFF)) continue;  // read one by one
                of[pair_of(pair)] = form_of(kCp932Codes[index]);
            }
        }
    }
    unsigned count_byte(std::uint32_t entry) const { return entry >> count_shift & 0xFF; }
};

const Utf8Forms& utf8_forms() {
    static const Utf8Forms forms;
    return forms;
}

constexpr std::uint64_t kHighBits = kByteHighBits;

// Eight bytes as a number, the first the lowest, on any processor: a
// borrow goes from a byte to the bytes after it.
inline std::uint64_t little_endian_word(const std::uint8_t* p) {
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24 |
           std::uint64_t{p[4]} << 32 | std::uint64_t{p[5]} << 40 | std::uint64_t{p[6]} << 48 | std::uint64_t{p[7]} << 56;
}

// The high bit of each quotable ASCII byte of such a word, none on a byte
// at or past 0x80; exact up to the first (a borrow may mark a byte after).
inline std::uint64_t quotable_marks(std::uint64_t w) {
    return bytes_below(w, 0x20) | bytes_equal(w, '"') | bytes_equal(w, '\\') | bytes_equal(w, 0x7F);
}

// The ASCII bytes from `p` on, eight at a time, copied to `o` (eight bytes
// stored where eight are left, however many are ASCII); answers the bytes
// copied (`p` + that is `end` or a byte at or past 0x80).
inline std::size_t copy_ascii(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t* o, bool& quotable) {
    const std::uint8_t* from = p;
    while (end - p >= 8) {
        const std::uint64_t word = little_endian_word(p);
        const std::uint64_t high = word & kHighBits;
        // The bytes before the first at or past 0x80, and their marks.
        const std::size_t ascii = high ? static_cast<unsigned>(__builtin_ctzll(high)) / 8 : 8;
        quotable = quotable || (quotable_marks(word) & ((high & (~high + 1)) - 1)) != 0;
        std::memcpy(o, p, 8);
        p += ascii;
        o += ascii;
        if (ascii < 8) return static_cast<std::size_t>(p - from);
    }
    while (p < end && *p < 0x80) {
        quotable = quotable || is_quotable(*p);
        *o++ = *p++;
    }
    return static_cast<std::size_t>(p - from);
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

void value_text(const TagValue& value, ValueForm form, Controls controls, ValueText& out) {
    out.length = 0;
    out.columns = 0;
    out.replaced = 0;
    out.quotable = false;  // the table's forms and the digits of a date or time are none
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
    const Utf8Forms& forms = utf8_forms();
    const std::uint8_t* end = b + value.length;
    while (b < end) {
        if (*b < 0x80) {
            if (controls != Controls::kept) {
                put_character(out, *b++, 1, controls);
                continue;
            }
            // Runs of ASCII as they are (the room, three bytes a byte, takes
            // the eight bytes copied at a time).
            const std::size_t run = copy_ascii(b, end, out.bytes + out.length, out.quotable);
            b += run;
            out.length += run;
            out.columns += static_cast<unsigned>(run);
            continue;
        }
        if (end - b >= 2 && b[1] >= 0x40) {
            if (form == ValueForm::ascii_back) {
                const int ascii = from_full_width(b[0], b[1]);
                if (ascii >= 0) {
                    put_character(out, static_cast<std::uint32_t>(ascii), 1, controls);
                    b += 2;
                    continue;
                }
            }
            const std::uint32_t f = forms.of[pair_of(b)];
            const unsigned count = forms.count_byte(f);
            if (count) {  // the room (three bytes a byte) takes the fourth byte copied
                std::memcpy(out.bytes + out.length, &f, 4);
                out.length += count & 3u;
                out.columns += count & 4 ? 2 : 1;
                b += 2;
                continue;
            }
        }
        // Any other character, or a byte of none, one at a time.
        const Cp932Character c = read_cp932(b, static_cast<std::size_t>(end - b));
        out.replaced += c.replaced;
        put_character(out, c.code_point, c.columns, controls);
        b += c.bytes;
    }
}

std::size_t utf8_of_piece(Cp932Stream& s, const std::uint8_t* p, std::size_t n, bool ends, std::uint8_t* out) {
    const Utf8Forms& forms = utf8_forms();
    std::uint8_t* o = out;
    bool quotable = false;
    if (s.holding && n > 0) {
        const std::uint8_t two[2] = {s.held, p[0]};
        const Cp932Character c = read_cp932(two, 2);
        s.holding = false;
        s.replaced += c.replaced;
        quotable = is_quotable(c.code_point);
        o += put_utf8(c.code_point, o);
        if (c.bytes == 2) {
            ++p;
            --n;
        }
    }
    const std::uint8_t* end = p + n;
    while (p < end) {
        if (*p < 0x80) {
            const std::size_t run = copy_ascii(p, end, o, quotable);
            p += run;
            o += run;
            continue;
        }
        // The usual case: characters of two bytes one after another, then
        // of one, each three bytes of UTF-8 (the others go the long way),
        // so that where the next is read and written is known at once. The
        // room (three bytes a byte) takes the fourth byte copied.
        const std::uint32_t three = forms.three;
        while (end - p >= 4) {
            const std::uint32_t f0 = forms.of[pair_of(p)];
            const std::uint32_t f1 = forms.of[pair_of(p + 2)];
            if ((f0 & f1 & three) != three) break;
            std::memcpy(o, &f0, 4);
            std::memcpy(o + 3, &f1, 4);
            o += 6;
            p += 4;
        }
        if (end - p >= 2) {
            const std::uint32_t form = forms.of[pair_of(p)];
            if ((form & three) == three) {
                std::memcpy(o, &form, 4);
                o += 3;
                p += 2;
            }
        }
        const std::uint8_t* const pairs_end = p;
        while (p < end) {  // characters of one byte (half-width katakana)
            const std::uint32_t form = forms.single[*p];
            if (!form) break;
            std::memcpy(o, &form, 4);
            o += 3;
            ++p;
        }
        if (p != pairs_end) continue;
        if (p == end || *p < 0x80) continue;
        if (is_cp932_lead(*p) && end - p < 2 && !ends) {
            s.held = *p;  // a lead byte; its trail may come with the next piece
            s.holding = true;
            break;
        }
        const Cp932Character c = read_cp932(p, static_cast<std::size_t>(end - p));
        s.replaced += c.replaced;
        quotable = quotable || is_quotable(c.code_point);
        o += put_utf8(c.code_point, o);
        p += c.bytes;
    }
    if (ends && s.holding) {
        s.holding = false;
        ++s.replaced;
        o += put_utf8(kReplacementCharacter, o);
    }
    s.quotable = quotable;
    return static_cast<std::size_t>(o - out);
}

}  // namespace talvern
