// A text of outside origin (a file name, a user's argument) written for a
// person: on a terminal it shows, and drives nothing.
#pragma once

#include "base/text_form.h"
#include "io/log_writer.h"

namespace talvern {

// Writes `text` with each byte a terminal would misread as "?": a control
// byte (C0, DEL); in the UTF-8 form also a byte of no well-formed
// character and a C1 control (U+0080 to U+009F), which a terminal acts on
// as on C0 ones. In the bytes form, bytes past 0x7F go as they are.
void write_shown_name(LogWriter& writer, const char* text, TextForm form);

}  // namespace talvern
