// A text of outside origin (a file name, a user's argument) written for a
// person: on a terminal it shows, and drives nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_form.h"
#include "io/log_writer.h"

namespace talvern {

// Writes `text` with each byte a terminal would misread as "?": a control
// byte (C0, DEL); in the UTF-8 form also a byte of no well-formed
// character and a C1 control (U+0080 to U+009F), which a terminal acts on
// as on C0 ones. In the bytes form, bytes past 0x7F go as they are.
// A component of the name (between "/") that is not well-formed UTF-8 but
// is Shift-JIS, every character one that code page 932 has (a name copied
// off an old disk), is shown in its characters.
void write_shown_name(LogWriter& writer, const char* text, TextForm form);

// Answers whether `text[0, n)` is no well-formed UTF-8 but well-formed
// Shift-JIS, each character one of code page 932 with a Unicode form.
bool is_shift_jis_name(const char* text, std::size_t n);

// Hands `piece` the name in UTF-8, piece by piece: each component that
// is_shift_jis_name in its characters, turned into UTF-8, a character a
// piece; the rest as it is.
void name_in_utf8(const char* text, void (*piece)(void* context, const std::uint8_t* bytes, std::size_t n),
                  void* context);

}  // namespace talvern
