// A message's values as a person reads them today: UTF-8, the conversion's
// full-width letters and digits back in ASCII, the date as 1996-05-12 and
// the time as 21:34.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cp932.h"
#include "tagged/tagged_reader.h"

namespace talvern {

enum class ValueForm : std::uint8_t {
    text,        // Shift-JIS text as it stands
    ascii_back,  // text whose full-width ASCII forms go back to ASCII
    date,        // eight digits yyyymmdd as yyyy-mm-dd, other text as it stands
    time,        // four digits hhmm as hh:mm, other text as it stands
};

// The form each keyword's value is given in.
ValueForm form_of_keyword(int keyword);

// The most a value's UTF-8 takes: three bytes for each byte of it.
inline constexpr std::size_t kMaxValueUtf8 = 3 * kTagValueBytes + 8;

struct ValueText {
    std::uint8_t bytes[kMaxValueUtf8];
    std::size_t length;
    unsigned columns;   // in a terminal, by East Asian Width
    unsigned replaced;  // U+FFFD given for bytes of no character
};

// Puts the value in UTF-8 into `out`. For a terminal (`shown`), control
// characters are shown as "?", which a terminal would act on.
void value_text(const TagValue& value, ValueForm form, bool shown, ValueText& out);

// Shift-JIS text read in pieces that may cut a character: a lead byte at a
// piece's end waits for the next piece.
struct Cp932Stream {
    std::uint8_t held;
    bool holding;
    unsigned replaced;
};

// Reads a piece, calling put(code_point) for each character; `ends` when
// the text ends after it (a lead byte held is then U+FFFD).
template <class Put>
inline void read_cp932_piece(Cp932Stream& s, const std::uint8_t* p, std::size_t n, bool ends, Put&& put) {
    if (s.holding && n > 0) {
        const std::uint8_t two[2] = {s.held, p[0]};
        const Cp932Character c = read_cp932(two, 2);
        s.holding = false;
        s.replaced += c.replaced;
        put(c.code_point);
        if (c.bytes == 2) {
            ++p;
            --n;
        }
    }
    const std::uint8_t* end = p + n;
    while (p < end) {
        if (*p < 0x80) {
            put(static_cast<std::uint32_t>(*p++));
            continue;
        }
        if (end - p == 1 && !ends && *p >= 0x81 && *p != 0xA0 && (*p < 0xA1 || *p > 0xDF) && *p < 0xFD) {
            s.held = *p;  // a lead byte; its trail may come next
            s.holding = true;
            return;
        }
        const Cp932Character c = read_cp932(p, static_cast<std::size_t>(end - p));
        s.replaced += c.replaced;
        put(c.code_point);
        p += c.bytes;
    }
    if (ends && s.holding) {
        s.holding = false;
        ++s.replaced;
        put(kReplacementCharacter);
    }
}

}  // namespace talvern
