// Mail headers gathered before they are written: folded at 78 columns,
// text that is not plain ASCII as RFC 2047 encoded words (UTF-8, base64).
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// The headers of one message: room for every header at its longest
// (values of 1024 bytes, three UTF-8 bytes a byte, in encoded words).
struct MailHeaders {
    char bytes[64 * 1024];
    std::size_t used;
    bool cut;  // something did not fit (never so, but checked)
};

void clear_headers(MailHeaders& headers);
void add_to_headers(MailHeaders& headers, const void* bytes, std::size_t n);
void add_to_headers(MailHeaders& headers, const char* text);

// One header being written, and the column it is at.
struct Folding {
    MailHeaders* headers;
    unsigned column;
};

// "NAME:", then words, then its line's end.
Folding start_header(MailHeaders& headers, const char* name);
void end_header(Folding& f);

// A word of the header, a blank before it, on a new line where it would
// pass the fold.
void put_word(Folding& f, const char* word, std::size_t n);

// UTF-8 text as encoded words, each of whole characters and each within
// the fold.
void put_encoded_words(Folding& f, const std::uint8_t* text, std::size_t n);

// "=?" opens an encoded word for a reader wherever a word may begin, in an
// address and a quoted string too: text that holds it is never written
// where it would be decoded.
inline bool opens_encoded_word(const std::uint8_t* t, std::size_t i, std::size_t n) {
    return t[i] == '=' && i + 1 < n && t[i + 1] == '?';
}

// A header of UTF-8 text: plain where it is printable ASCII in single
// blanks that fits its line, else encoded words.
void put_text_header(MailHeaders& headers, const char* name, const std::uint8_t* t, std::size_t n);

}  // namespace talvern
