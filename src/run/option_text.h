// Option texts as the user typed them, turned into the Shift-JIS of the
// tagged file.
#pragma once

#include <cstddef>

#include "base/cp932.h"
#include "base/text_form.h"

namespace talvern {

// Answers whether the text is UTF-8 as the Unicode standard defines it: no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(const char* text);

// Turns an option text into the Shift-JIS it stands for, in place. In the
// UTF-8 form a text that is valid UTF-8 and holds a byte of 0x80 or more is
// converted (no character's form is longer than its UTF-8); any other text
// stays as it is. Answers false, changing nothing, when a character of a
// text to convert has no Shift-JIS form.
bool to_shift_jis(char* text, TextForm form);

// Writes a Shift-JIS text as the user reads it, into `out` (room for three
// bytes a byte of the text, and a NUL): in the UTF-8 form each character
// as UTF-8 (one without a Unicode form of code page 932 as "?"), in the
// bytes form as it is. Answers the bytes written, the NUL not counted.
std::size_t user_text_of_shift_jis(const char* text, TextForm form, char* out);

}  // namespace talvern
