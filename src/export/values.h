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
    bool quotable;      // holds a character text formats quote (see Cp932Stream)
};

// What becomes of a value's control characters (C0, DEL, C1).
enum class Controls : std::uint8_t {
    kept,      // as they are (JSON escapes them)
    shown,     // "?": a terminal would act on them
    replaced,  // U+FFFD: a mail header carries none
};

// Puts the value in UTF-8 into `out`, its control characters as `controls`
// says.
void value_text(const TagValue& value, ValueForm form, Controls controls, ValueText& out);

// Shift-JIS text read in pieces that may cut a character: a lead byte at a
// piece's end waits for the next piece.
struct Cp932Stream {
    std::uint8_t held;
    bool holding;
    unsigned replaced;
    // The last piece's UTF-8 holds a character that text formats quote: a
    // control character (C0, DEL, C1), '"' or '\\'. Without one, a piece
    // goes out as it is.
    bool quotable;
};

// The most UTF-8 that `n` bytes of a piece give: three bytes a byte (a
// held lead byte and U+FFFD included).
inline constexpr std::size_t utf8_room(std::size_t n) { return 3 * n + 3; }

// Puts a piece's UTF-8 at `out` (room for utf8_room(n)) and answers its
// length; `ends` when the text ends after it (a lead byte held is then
// U+FFFD).
std::size_t utf8_of_piece(Cp932Stream& stream, const std::uint8_t* p, std::size_t n, bool ends, std::uint8_t* out);

}  // namespace talvern
