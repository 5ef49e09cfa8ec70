// Mail headers: folding and encoded words.
#include "export/mail_headers.h"

#include <cstring>

namespace talvern {

namespace {

constexpr unsigned kFoldColumns = 78;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::size_t base64(const std::uint8_t* in, std::size_t n, char* out) {
    char* o = out;
    for (std::size_t i = 0; i < n; i += 3) {
        const unsigned b0 = in[i];
        const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? in[i + 2] : 0;
        *o++ = kBase64[b0 >> 2];
        *o++ = kBase64[(b0 & 3) << 4 | b1 >> 4];
        *o++ = i + 1 < n ? kBase64[(b1 & 15) << 2 | b2 >> 6] : '=';
        *o++ = i + 2 < n ? kBase64[b2 & 63] : '=';
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t utf8_length(std::uint8_t lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

bool is_plain_header_text(const std::uint8_t* t, std::size_t n, unsigned column) {
    if (n == 0 || column + 1 + n > kFoldColumns || t[0] == ' ' || t[n - 1] == ' ') return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] < 0x20 || t[i] > 0x7E) return false;
        if (t[i] == ' ' && t[i + 1] == ' ') return false;
        if (opens_encoded_word(t, i, n)) return false;
    }
    return true;
}

}  // namespace

void clear_headers(MailHeaders& headers) {
    headers.used = 0;
    headers.cut = false;
}

void add_to_headers(MailHeaders& headers, const void* bytes, std::size_t n) {
    if (headers.used + n > sizeof headers.bytes) {
        headers.cut = true;
        return;
    }
    std::memcpy(headers.bytes + headers.used, bytes, n);
    headers.used += n;
}

void add_to_headers(MailHeaders& headers, const char* text) { add_to_headers(headers, text, std::strlen(text)); }

Folding start_header(MailHeaders& headers, const char* name) {
    add_to_headers(headers, name);
    add_to_headers(headers, ":");
    return Folding{&headers, static_cast<unsigned>(std::strlen(name) + 1)};
}

void end_header(Folding& f) { add_to_headers(*f.headers, "\n"); }

void put_word(Folding& f, const char* word, std::size_t n) {
    if (f.column > 1 && f.column + 1 + n > kFoldColumns) {
        add_to_headers(*f.headers, "\n ");
        f.column = 1;
    } else {
        add_to_headers(*f.headers, " ");
        ++f.column;
    }
    add_to_headers(*f.headers, word, n);
    f.column += static_cast<unsigned>(n);
}

void put_encoded_words(Folding& f, const std::uint8_t* text, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // "=?UTF-8?B?" and "?=" take 12 columns, base64 four for three bytes.
        // Room left on the line; too little (or a long word before it) and
        // the word goes on a line of its own.
        unsigned room = f.column + 1 + 12 + 8 <= kFoldColumns ? kFoldColumns - f.column - 1 : kFoldColumns - 2;
        const std::size_t most = std::size_t{(room - 12) / 4} * 3;
        std::size_t take = 0;
        while (i + take < n) {
            const std::size_t c = utf8_length(text[i + take]);
            if (take + c > most) break;
            take += c;
        }
        if (take == 0) take = utf8_length(text[i]) < n - i ? utf8_length(text[i]) : n - i;
        char word[96];
        static const char kOpening[] = "=?UTF-8?B?";
        std::memcpy(word, kOpening, sizeof kOpening);
        std::size_t w = 10 + base64(text + i, take, word + 10);
        word[w++] = '?';
        word[w++] = '=';
        put_word(f, word, w);
        i += take;
    }
}

void put_text_header(MailHeaders& headers, const char* name, const std::uint8_t* t, std::size_t n) {
    Folding f = start_header(headers, name);
    if (is_plain_header_text(t, n, f.column)) {
        put_word(f, reinterpret_cast<const char*>(t), n);
    } else if (n > 0) {
        put_encoded_words(f, t, n);
    }
    end_header(f);
}

}  // namespace talvern
