// The user's character set, as the locale variables name it.
#pragma once

#include "run/option_text.h"

namespace talvern {

// Answers UTF-8 when the first of LC_ALL, LC_CTYPE and LANG (the values
// given, null when unset) that is set and not empty names UTF-8: its charset
// part (after the first dot, up to any "@"; the whole value when it has no
// dot) is "UTF-8" or "utf8" in any letter case. Otherwise bytes.
TextForm text_form_of_locale(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace talvern
