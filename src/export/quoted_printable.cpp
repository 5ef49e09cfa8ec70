// Quoted-printable: each byte's form from one table, eight bytes at once
// where UTF-8 text allows.
#include "export/quoted_printable.h"

#include <cstring>
#include <initializer_list>

#include "base/byte_words.h"

namespace talvern {

namespace {

constexpr std::size_t kQpColumns = 76;

// How quoted-printable writes each byte: its usual form, as itself or as
// "=XX" (the form's bytes, then its length), and its form as "=XX". A LF,
// a blank and a line-initial "F" or "." are looked at in their place.
struct QpForms {
    std::uint8_t usual[256][4];
    std::uint8_t encoded[256][4];
    bool in_place[256];
    constexpr QpForms() : usual(), encoded(), in_place() {
        constexpr char hex[] = "0123456789ABCDEF";
        for (unsigned c = 0; c < 256; ++c) {
            encoded[c][0] = '=';
            encoded[c][1] = static_cast<std::uint8_t>(hex[c >> 4]);
            encoded[c][2] = static_cast<std::uint8_t>(hex[c & 15]);
            encoded[c][3] = 3;
            if (c >= 33 && c <= 126 && c != '=') {
                usual[c][0] = static_cast<std::uint8_t>(c);
                usual[c][3] = 1;
            } else {
                for (unsigned k = 0; k < 4; ++k) usual[c][k] = encoded[c][k];
            }
        }
        for (const char c : {'\n', ' ', '\t', 'F', '.'}) in_place[static_cast<unsigned char>(c)] = true;
    }
};
constexpr QpForms kQp;

// A blank held from the piece before, now that the next byte is known
// (its soft line break is out already).
std::uint8_t* put_held_blank(QuotedPrintable& qp, std::uint8_t next, std::uint8_t* o, std::size_t& column) {
    if (next == '\n') {
        std::memcpy(o, kQp.encoded[qp.blank], 4);
        o += 3;
        column += 3;
    } else {
        *o++ = qp.blank;
        column += 1;
    }
    qp.blank = 0;
    return o;
}

// Bytes t[i] up to `part_end` into `o` (room for five bytes each); answers
// where the output ends, and moves `i` and `column`.
std::uint8_t* put_part(QuotedPrintable& qp, const std::uint8_t* t, std::size_t n, std::size_t& i, std::size_t part_end,
                       std::uint8_t* o, std::size_t& column) {
    for (; i < part_end; ++i) {
        // The usual case in UTF-8 text: eight bytes at or past 0x80,
        // "=XX" each, that all fit the line (the last at column 72).
        std::uint64_t word;
        while (part_end - i >= 8 && column + std::size_t{8} * 3 <= kQpColumns - 1 &&
               (std::memcpy(&word, t + i, 8), all_bytes_high(word))) {
            for (std::size_t k = 0; k < 8; ++k) std::memcpy(o + 3 * k, kQp.encoded[t[i + k]], 4);
            o += 24;
            column += 24;
            i += 8;
        }
        if (i == part_end) break;
        const std::uint8_t c = t[i];
        if (kQp.in_place[c] && c == '\n') {
            *o++ = '\n';
            column = 0;
            continue;
        }
        if (column + 3 > kQpColumns - 1) {
            *o++ = '=';  // a soft line break
            *o++ = '\n';
            column = 0;
        }
        const std::uint8_t* form = kQp.usual[c];
        if (kQp.in_place[c]) {
            // No blank at a line's end, no line read as a "From " line.
            const bool blank = c == ' ' || c == '\t';
            if (blank && i + 1 == n) {
                qp.blank = c;
                continue;
            }
            const bool literal = blank ? t[i + 1] != '\n' : column != 0;
            if (literal) {
                *o++ = c;
                column += 1;
                continue;
            }
            form = kQp.encoded[c];
        }
        std::memcpy(o, form, 4);
        o += form[3];
        column += form[3];
    }
    return o;
}

}  // namespace

void start_quoted_printable(QuotedPrintable& qp, LogWriter& out) {
    qp.out = &out;
    qp.column = 0;
    qp.blank = 0;
}

void write_quoted_printable(QuotedPrintable& qp, const std::uint8_t* t, std::size_t n) {
    // A byte takes five bytes at most (a soft line break and "=XX"), a
    // form's copy one more, and a blank held from the piece before three.
    constexpr std::size_t kPart = (kMaxSpanBytes - 4) / 5;
    std::size_t column = qp.column;
    std::size_t i = 0;
    while (i < n) {
        Span span = begin_span<kMaxSpanBytes>(*qp.out);
        std::uint8_t* o = span.at;
        if (qp.blank) o = put_held_blank(qp, t[0], o, column);
        const std::size_t part_end = n - i < kPart ? n : i + kPart;
        span.at = put_part(qp, t, n, i, part_end, o, column);
        end_span(*qp.out, span);
    }
    qp.column = column;
}

void end_quoted_printable(QuotedPrintable& qp) {
    if (qp.blank) {
        write_raw(*qp.out, kQp.encoded[qp.blank], 3);
        qp.column += 3;
        qp.blank = 0;
    }
    if (qp.column) write_raw(*qp.out, "=\n", 2);
}

}  // namespace talvern
