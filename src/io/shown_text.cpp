// Texts of outside origin shown safely.
#include "io/shown_text.h"

#include <cstring>

#include "base/utf8.h"

namespace talvern {

void write_shown_name(LogWriter& writer, const char* text, TextForm form) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (*p < 0x20 || *p == 0x7F) {
            write_byte(writer, '?');
            ++p;
            continue;
        }
        if (*p < 0x80 || form == TextForm::bytes) {
            write_byte(writer, *p++);
            continue;
        }
        const Utf8Character c = utf8_character(p, std::strlen(reinterpret_cast<const char*>(p)));
        const std::size_t n = c.length;
        if (n == 0 || c.code_point < 0xA0) {
            write_byte(writer, '?');
            p += n ? n : 1;
            continue;
        }
        write_raw(writer, p, n);
        p += n;
    }
}

}  // namespace talvern
