// Text into markup: every byte of a log or a name goes through escape(), so
// none becomes markup; and the frame every page shares.
#pragma once

#include <string>

namespace talvern {

// UTF-8 text as HTML text or an attribute's value: & < > " ' as
// references; C0 controls (but tab and LF) and DEL as their pictures
// (U+2400...), so a page holds no control character.
void escape_into(std::string& out, const std::string& text);
std::string escape(const std::string& text);

// A page's head and the frame around its content. `up` leads from the
// page's folder to the site's root ("", "../", "../../"); `scripts` are
// classic scripts of the site, by their names under root.
struct PageFrame {
    std::string title;  // as text
    std::string up;
    std::string refresh;  // a page that leads on: the address it leads to, or empty
    const char* const* scripts = nullptr;
    int script_count = 0;
};
void begin_page(std::string& out, const PageFrame& frame);
void end_page(std::string& out, const PageFrame& frame);

// 16 hex digits.
std::string hex64(unsigned long long value);
// FNV-1a of bytes, 64 bits.
unsigned long long fnv64(const std::string& bytes);

}  // namespace talvern
