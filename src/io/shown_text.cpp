// Texts of outside origin shown safely.
#include "io/shown_text.h"

#include <cstring>

#include "base/cp932.h"
#include "base/utf8.h"

namespace talvern {

namespace {

// Writes the UTF-8 bytes p[0, n) for a terminal: controls, C1 controls
// and bytes of no character as "?".
void write_shown_utf8(LogWriter& writer, const unsigned char* p, std::size_t n) {
    const unsigned char* end = p + n;
    while (p < end) {
        if (*p < 0x20 || *p == 0x7F) {
            write_byte(writer, '?');
            ++p;
            continue;
        }
        if (*p < 0x80) {
            write_byte(writer, *p++);
            continue;
        }
        const Utf8Character c = utf8_character(p, static_cast<std::size_t>(end - p));
        const std::size_t length = c.length;
        if (length == 0 || c.code_point < 0xA0) {
            write_byte(writer, '?');
            p += length ? length : 1;
            continue;
        }
        write_raw(writer, p, length);
        p += length;
    }
}

void shown_piece(void* context, const std::uint8_t* bytes, std::size_t n) {
    write_shown_utf8(*static_cast<LogWriter*>(context), bytes, n);
}

bool is_utf8(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Character c = utf8_character(p + i, n - i);
        if (c.length == 0) return false;
        i += c.length;
    }
    return true;
}

}  // namespace

bool is_shift_jis_name(const char* text, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (is_utf8(p, n)) return false;
    for (std::size_t i = 0; i < n;) {
        const Cp932Character c = read_cp932(p + i, n - i);
        if (c.replaced) return false;
        i += c.bytes;
    }
    return true;
}

void name_in_utf8(const char* text, void (*piece)(void* context, const std::uint8_t* bytes, std::size_t n),
                  void* context) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    while (*p) {
        // A component and the "/" behind it. No Shift-JIS trail byte is "/".
        std::size_t n = 0;
        while (p[n] && p[n] != '/') ++n;
        if (is_shift_jis_name(reinterpret_cast<const char*>(p), n)) {
            for (std::size_t i = 0; i < n;) {
                const Cp932Character c = read_cp932(p + i, n - i);
                std::uint8_t utf8[4];
                piece(context, utf8, put_utf8(c.code_point, utf8));
                i += c.bytes;
            }
        } else if (n > 0) {
            piece(context, p, n);
        }
        p += n;
        if (*p) piece(context, p++, 1);
    }
}

void write_shown_name(LogWriter& writer, const char* text, TextForm form) {
    if (form != TextForm::bytes) {
        name_in_utf8(text, shown_piece, &writer);
        return;
    }
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        write_byte(writer, *p < 0x20 || *p == 0x7F ? '?' : *p);
}

}  // namespace talvern
