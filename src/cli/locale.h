// The user's character set, as the locale variables name it.
#pragma once

#include "run/option_text.h"

namespace talvern {

// Answers UTF-8 when the first of LC_ALL, LC_CTYPE and LANG (the values
// given, null when unset) that is set and not empty names UTF-8: its charset
// part (after the first dot, up to any "@"; the whole value when it has no
// dot) is "UTF-8" or "utf8" in any letter case. Otherwise bytes.
TextForm text_form_of_locale(const char* lc_all, const char* lc_ctype, const char* lang);

// Answers the form a program's arguments come in: UTF-8 where the system
// gave them in UTF-16 (`from_utf16`, as program_main is told), else the
// user's character set as the environment's locale variables name it.
TextForm text_form_of_arguments(bool from_utf16);

}  // namespace talvern
