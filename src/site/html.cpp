#include "site/html.h"

namespace talvern {

void escape_into(std::string& out, const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if ((b < 0x20 && c != '\t' && c != '\n') || b == 0x7F) {
                // U+2400 + the control (U+2421 for DEL), in UTF-8.
                const unsigned cp = b == 0x7F ? 0x2421 : 0x2400 + b;
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += c;
            }
        }
    }
}

std::string escape(const std::string& text) {
    std::string out;
    escape_into(out, text);
    return out;
}

void begin_page(std::string& out, const PageFrame& frame) {
    out += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Only the folder's own scripts and styles; nothing from anywhere else.
    // (No form-action: Firefox gives a page from a file an origin of its
    // own, which 'self' does not match, and the search box would not send.)
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'self'; "
           "style-src 'self'; img-src 'self'; base-uri 'none'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"referrer\" content=\"no-referrer\">\n";
    if (!frame.refresh.empty()) out += "<meta http-equiv=\"refresh\" content=\"0; url=" + escape(frame.refresh) + "\">\n";
    out += "<title>";
    escape_into(out, frame.title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"" + frame.up + "site.css\">\n";
    for (int k = 0; k < frame.script_count; ++k) {
        out += "<script defer src=\"" + frame.up + frame.scripts[k] + "\"></script>\n";
    }
    out += "</head>\n<body>\n<header><nav aria-label=\"サイト\"><a href=\"" + frame.up +
           "index.html\">トップ</a> <a href=\"" + frame.up + "months.html\">年月</a> <a href=\"" + frame.up +
           "logs.html\">ログ</a> <a href=\"" + frame.up + "search.html\">検索</a></nav></header>\n<main>\n";
}

void end_page(std::string& out, const PageFrame&) { out += "</main>\n</body>\n</html>\n"; }

std::string hex64(unsigned long long value) {
    static const char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int k = 15; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = hex[value & 15];
        value >>= 4;
    }
    return out;
}

unsigned long long fnv64(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace talvern
