// Which locale names UTF-8, and so the form of the arguments typed.
#include "cli/locale.h"

#include <cstring>
#include <initializer_list>

#include "base/ascii.h"
#include "sys/environment.h"

namespace talvern {

namespace {

bool same_letters(const char* a, std::size_t n, const char* lower) {
    if (std::strlen(lower) != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (ascii_lower(a[i]) != lower[i]) return false;
    }
    return true;
}

}  // namespace

TextForm text_form_of_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* value = nullptr;
    for (const char* v : {lc_all, lc_ctype, lang}) {
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value) return TextForm::bytes;
    const char* charset = value;
    std::size_t length = std::strlen(value);
    if (const char* dot = std::strchr(value, '.')) {
        charset = dot + 1;
        const char* modifier = std::strchr(charset, '@');
        length = modifier ? static_cast<std::size_t>(modifier - charset) : std::strlen(charset);
    }
    return same_letters(charset, length, "utf-8") || same_letters(charset, length, "utf8") ? TextForm::utf8
                                                                                            : TextForm::bytes;
}

TextForm text_form_of_arguments(bool from_utf16) {
    if (from_utf16) return TextForm::utf8;
    return text_form_of_locale(sys_environment("LC_ALL"), sys_environment("LC_CTYPE"), sys_environment("LANG"));
}

}  // namespace talvern
