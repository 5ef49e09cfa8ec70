// Messages as mail: mboxrd, RFC 5322 headers with RFC 2047 encoded words,
// MIME text in UTF-8.
#include "export/mbox.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace talvern {

namespace {

constexpr unsigned kFoldColumns = 78;
constexpr std::size_t kMaxLineOctets = 998;
constexpr std::size_t kQpColumns = 76;
constexpr char kNoId[] = "nobody";

// ---- headers, gathered in the message's own buffer

void add(Mbox& m, const void* bytes, std::size_t n) {
    if (m.headers_used + n > sizeof m.headers) {
        m.headers_cut = true;
        return;
    }
    std::memcpy(m.headers + m.headers_used, bytes, n);
    m.headers_used += n;
}
void add(Mbox& m, const char* text) { add(m, text, std::strlen(text)); }

struct Folding {
    Mbox* mbox;
    unsigned column;
};

Folding start_header(Mbox& m, const char* name) {
    add(m, name);
    add(m, ":");
    return Folding{&m, static_cast<unsigned>(std::strlen(name) + 1)};
}

void end_header(Folding& f) { add(*f.mbox, "\n"); }

// A word of the header, a blank before it, on a new line where it would
// pass the fold.
void put_word(Folding& f, const char* word, std::size_t n) {
    if (f.column > 1 && f.column + 1 + n > kFoldColumns) {
        add(*f.mbox, "\n ");
        f.column = 1;
    } else {
        add(*f.mbox, " ");
        ++f.column;
    }
    add(*f.mbox, word, n);
    f.column += static_cast<unsigned>(n);
}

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

// UTF-8 text as RFC 2047 encoded words (UTF-8, base64), each of whole
// characters and each within the fold.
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

// "=?" opens an encoded word for a reader wherever a word may begin, in
// an address and a quoted string too: text that holds it is never written
// where it would be decoded.
bool opens_encoded_word(const std::uint8_t* t, std::size_t i, std::size_t n) { return t[i] == '=' && i + 1 < n && t[i + 1] == '?'; }

// Plain where the text is printable ASCII in single blanks that fits its
// line, else encoded words.
bool is_plain_header_text(const std::uint8_t* t, std::size_t n, unsigned column) {
    if (n == 0 || column + 1 + n > kFoldColumns || t[0] == ' ' || t[n - 1] == ' ') return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] < 0x20 || t[i] > 0x7E) return false;
        if (t[i] == ' ' && t[i + 1] == ' ') return false;
        if (opens_encoded_word(t, i, n)) return false;
    }
    return true;
}

void put_text_header(Mbox& m, const char* name, const std::uint8_t* t, std::size_t n) {
    Folding f = start_header(m, name);
    if (is_plain_header_text(t, n, f.column)) {
        put_word(f, reinterpret_cast<const char*>(t), n);
    } else if (n > 0) {
        put_encoded_words(f, t, n);
    }
    end_header(f);
}

// A value in a header: its control characters (a log's ESC or BEL, a
// tagged file's lone CR) as U+FFFD, which no reader takes for a line's end
// or a terminal's command; the text keeps its bytes.
void put_value_header(Mbox& m, const char* name, const TagValue& value, ValueForm form) {
    if (!value.present) return;
    value_text(value, form, Controls::replaced, m.value);
    put_text_header(m, name, m.value.bytes, m.value.length);
}

bool is_atext(std::uint8_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool is_dot_atom(const std::uint8_t* t, std::size_t n) {
    if (n == 0 || t[0] == '.' || t[n - 1] == '.') return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (opens_encoded_word(t, i, n)) return false;
        if (t[i] == '.') {
            if (t[i + 1] == '.') return false;
        } else if (!is_atext(t[i])) {
            return false;
        }
    }
    return true;
}

// The ID as the address's local part: a dot-atom as it is, other printable
// ASCII as a quoted string (the "=" of "=?" as a quoted pair); an ID with
// any other byte cannot be one.
bool put_local_part(char* out, std::size_t& n, const std::uint8_t* id, std::size_t length) {
    while (length > 0 && id[length - 1] == ' ') --length;  // the field's padding
    if (length == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    if (is_dot_atom(id, length)) {
        std::memcpy(out + n, id, length);
        n += length;
        return true;
    }
    out[n++] = '"';
    for (std::size_t i = 0; i < length; ++i) {
        if (id[i] == '"' || id[i] == '\\' || opens_encoded_word(id, i, length)) out[n++] = '\\';
        out[n++] = static_cast<char>(id[i]);
    }
    out[n++] = '"';
    return true;
}

// The longest address: an ID of quoted pairs, "@" and the domain.
constexpr std::size_t kMaxAddressBytes = 2 * kTagValueBytes + 2 + sizeof kMailDomain;

// The address: ID@talvern.invalid, or the placeholder.
std::size_t address_of(const TaggedMessage& msg, char* out) {
    std::size_t n = 0;
    const TagValue& id = msg.keywords[kId];
    if (!id.present || !put_local_part(out, n, id.bytes, id.length)) {
        std::memcpy(out, kNoId, sizeof kNoId - 1);
        n = sizeof kNoId - 1;
    }
    out[n++] = '@';
    std::memcpy(out + n, kMailDomain, sizeof kMailDomain - 1);
    n += sizeof kMailDomain - 1;
    out[n] = 0;
    return n;
}

void put_from(Mbox& m, const TaggedMessage& msg, const char* address, std::size_t address_length) {
    Folding f = start_header(m, "From");
    const TagValue& handle = msg.keywords[kHandle];
    if (handle.present && handle.length > 0) {
        value_text(handle, ValueForm::text, Controls::replaced, m.value);
        const std::uint8_t* t = m.value.bytes;
        const std::size_t n = m.value.length;
        bool ascii = n > 0 && t[0] != ' ' && t[n - 1] != ' ';
        for (std::size_t i = 0; i < n && ascii; ++i)
            ascii = t[i] >= 0x20 && t[i] <= 0x7E && !(t[i] == ' ' && t[i + 1] == ' ') && !opens_encoded_word(t, i, n);
        if (ascii && n < 60) {
            char quoted[2 * 64 + 3];
            std::size_t q = 0;
            quoted[q++] = '"';
            for (std::size_t i = 0; i < n; ++i) {
                if (t[i] == '"' || t[i] == '\\') quoted[q++] = '\\';
                quoted[q++] = static_cast<char>(t[i]);
            }
            quoted[q++] = '"';
            put_word(f, quoted, q);
        } else {
            put_encoded_words(f, t, n);
        }
        char angle[kMaxAddressBytes + 2];  // the whole address, however long
        angle[0] = '<';
        std::memcpy(angle + 1, address, address_length);
        angle[address_length + 1] = '>';
        put_word(f, angle, address_length + 2);
    } else {
        put_word(f, address, address_length);
    }
    end_header(f);
}

// ---- dates

bool digits(const TagValue& v, std::size_t n, int& out) {
    if (!v.present || v.length != n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (v.bytes[i] < '0' || v.bytes[i] > '9') return false;
        out = out * 10 + (v.bytes[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int weekday_of(long long days) { return static_cast<int>(((days % 7) + 11) % 7); }  // 1970-01-01 was a Thursday

const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char* put_chars(char* o, const char* text, std::size_t n) {
    std::memcpy(o, text, n);
    return o + n;
}

char* put_two_digits(char* o, int v) {
    o[0] = static_cast<char>('0' + v / 10);
    o[1] = static_cast<char>('0' + v % 10);
    return o + 2;
}

// The Date header in Japan time, "Date: Sun, 12 May 1996 21:34:00 +0900";
// answers its length (at most 64).
std::size_t put_date_header(const MessageTime& when, char* line) {
    char* o = put_chars(line, "Date: ", 6);
    o = put_chars(o, kWeekdays[when.weekday], 3);
    o = put_chars(o, ", ", 2);
    o += put_decimal(when.day, o);
    *o++ = ' ';
    o = put_chars(o, kMonths[when.month - 1], 3);
    *o++ = ' ';
    o += put_decimal(when.year, o);
    *o++ = ' ';
    o = put_two_digits(o, when.hour);
    *o++ = ':';
    o = put_two_digits(o, when.minute);
    o = put_chars(o, ":00 +0900\n", 10);
    return static_cast<std::size_t>(o - line);
}

// ---- Message-ID

std::uint64_t fnv1a(std::uint64_t h, const TagValue& v) {
    if (v.present) {
        for (std::size_t i = 0; i < v.length; ++i) {
            h ^= v.bytes[i];
            h *= 0x100000001B3ull;
        }
    }
    h ^= 0xFF;  // between the values
    h *= 0x100000001B3ull;
    return h;
}

// ---- the body

void write_out(Mbox& m, const void* bytes, std::size_t n) { write_raw(*m.out, bytes, n); }

bool is_from_line(const std::uint8_t* t, std::size_t n) {
    std::size_t i = 0;
    while (i < n && t[i] == '>') ++i;
    return n - i >= 5 && std::memcmp(t + i, "From ", 5) == 0;
}

// How quoted-printable writes each byte: its usual form, as itself or as
// "=XX" (the form's bytes, then its length), and its form as "=XX". A LF,
// a blank and a line-initial "F" or "." are looked at in their place.
struct QpForms {
    std::uint8_t usual[256][4];
    std::uint8_t encoded[256][4];
    bool in_place[256];
    constexpr QpForms() : usual(), encoded(), in_place() {
        constexpr char hex[] = "0123456789ABCDEF";
        for (unsigned c = 0; c < 256; ++c) {
            encoded[c][0] = '=';
            encoded[c][1] = static_cast<std::uint8_t>(hex[c >> 4]);
            encoded[c][2] = static_cast<std::uint8_t>(hex[c & 15]);
            encoded[c][3] = 3;
            if (c >= 33 && c <= 126 && c != '=') {
                usual[c][0] = static_cast<std::uint8_t>(c);
                usual[c][3] = 1;
            } else {
                for (unsigned k = 0; k < 4; ++k) usual[c][k] = encoded[c][k];
            }
        }
        for (const char c : {'\n', ' ', '\t', 'F', '.'}) in_place[static_cast<unsigned char>(c)] = true;
    }
};
constexpr QpForms kQp;

// Quoted-printable of body bytes, given in pieces; a LF ends a line. A
// line-initial "F" (or ".") is encoded too, so no line can read as a "From "
// line. A blank that ends a piece waits for the next byte: the same text
// gives the same bytes however it is cut.
void write_qp(Mbox& m, const std::uint8_t* t, std::size_t n) {
    // A byte takes five bytes at most (a soft line break and "=XX"), a
    // form's copy one more, and a blank held from the piece before three.
    constexpr std::size_t kPart = (kMaxSpanBytes - 4) / 5;
    std::size_t column = m.qp_column;
    std::size_t i = 0;
    while (i < n) {
        Span span = begin_span<kMaxSpanBytes>(*m.out);
        std::uint8_t* o = span.at;
        if (m.qp_blank) {  // its soft line break is out already
            if (t[0] == '\n') {
                std::memcpy(o, kQp.encoded[m.qp_blank], 4);
                o += 3;
                column += 3;
            } else {
                *o++ = m.qp_blank;
                column += 1;
            }
            m.qp_blank = 0;
        }
        const std::size_t part_end = n - i < kPart ? n : i + kPart;
        for (; i < part_end; ++i) {
            // The usual case in UTF-8 text: eight bytes at or past 0x80,
            // "=XX" each, that all fit the line (the last at column 72).
            std::uint64_t word;
            while (part_end - i >= 8 && column + std::size_t{8} * 3 <= kQpColumns - 1 &&
                   (std::memcpy(&word, t + i, 8), (word & 0x8080808080808080u) == 0x8080808080808080u)) {
                for (std::size_t k = 0; k < 8; ++k) std::memcpy(o + 3 * k, kQp.encoded[t[i + k]], 4);
                o += 24;
                column += 24;
                i += 8;
            }
            if (i == part_end) break;
            const std::uint8_t c = t[i];
            if (kQp.in_place[c] && c == '\n') {
                *o++ = '\n';
                column = 0;
                continue;
            }
            if (column + 3 > kQpColumns - 1) {
                *o++ = '=';  // a soft line break
                *o++ = '\n';
                column = 0;
            }
            const std::uint8_t* form = kQp.usual[c];
            if (kQp.in_place[c]) {
                // No blank at a line's end, no line read as a "From " line.
                const bool blank = c == ' ' || c == '\t';
                if (blank && i + 1 == n) {
                    m.qp_blank = c;
                    continue;
                }
                const bool literal = blank ? t[i + 1] != '\n' : column != 0;
                if (literal) {
                    *o++ = c;
                    column += 1;
                    continue;
                }
                form = kQp.encoded[c];
            }
            std::memcpy(o, form, 4);
            o += form[3];
            column += form[3];
        }
        span.at = o;
        end_span(*m.out, span);
    }
    m.qp_column = column;
}

// The end of a quoted-printable text: a blank held is at its end.
void end_qp(Mbox& m) {
    if (m.qp_blank) {
        write_out(m, kQp.encoded[m.qp_blank], 3);
        m.qp_column += 3;
        m.qp_blank = 0;
    }
    if (m.qp_column) write_out(m, "=\n", 2);
}

void write_body_8bit(Mbox& m) {
    const std::uint8_t* t = m.body;
    const std::uint8_t* end = t + m.body_used;
    while (t < end) {
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(t, '\n', static_cast<std::size_t>(end - t)));
        const std::size_t n = lf ? static_cast<std::size_t>(lf - t) : static_cast<std::size_t>(end - t);
        if (is_from_line(t, n)) write_out(m, ">", 1);
        write_out(m, t, n);
        write_out(m, "\n", 1);
        t += n + 1;
    }
}

void write_headers(Mbox& m, bool quoted_printable) {
    // Never so (the room holds every header at its longest), but a header
    // cut short must not run into the next: whole lines only.
    if (m.headers_cut) {
        while (m.headers_used > 0 && m.headers[m.headers_used - 1] != '\n') --m.headers_used;
    }
    // The Message-ID in its place (were the headers cut before it, after
    // them).
    const std::size_t id_at = m.id_at < m.headers_used ? m.id_at : m.headers_used;
    write_out(m, m.headers, id_at);
    put_mark(m.marks, *m.out, MarkKind::message_id, m.messages, m.id_key);
    write_out(m, m.headers + id_at, m.headers_used - id_at);
    static const char kMime[] = "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: ";
    write_out(m, kMime, sizeof kMime - 1);
    if (quoted_printable) {
        write_out(m, "quoted-printable\n\n", 18);
    } else {
        write_out(m, "8bit\n\n", 6);
    }
}

void body_bytes(Mbox& m, const std::uint8_t* t, std::size_t n) {
    if (m.streaming) {
        write_qp(m, t, n);
        return;
    }
    if (m.body_used + n > kMboxBodyBytes) {
        // Too long to wait for: quoted-printable, which takes any text.
        m.streaming = true;
        write_headers(m, true);
        m.qp_column = 0;
        m.qp_blank = 0;
        write_qp(m, m.body, m.body_used);
        write_qp(m, t, n);
        return;
    }
    std::memcpy(m.body + m.body_used, t, n);
    m.body_used += n;
}

// What UTF-8 of a text line tells of the message: a NUL, a CR (the line's
// own CR LF is gone) or more than 998 octets need quoted-printable; a line
// that begins with ">" or "F" may need mboxrd's quoting.
void note_text(Mbox& m, const std::uint8_t* u, std::size_t n) {
    if (!m.needs_quoting && m.text.quotable && (std::memchr(u, 0, n) || std::memchr(u, '\r', n))) {
        m.needs_quoting = true;
    }
    if (m.line_octets == 0 && n > 0 && (u[0] == '>' || u[0] == 'F')) m.line_may_be_from = true;
    m.line_octets += n;
    if (m.line_octets > kMaxLineOctets) m.needs_quoting = true;
}

// ---- the events

void begin_message(void* context, const TaggedMessage& msg) {
    Mbox& m = *static_cast<Mbox*>(context);
    m.headers_used = 0;
    m.headers_cut = false;
    m.body_used = 0;
    m.line_octets = 0;
    m.in_line = false;
    m.needs_quoting = false;
    m.streaming = false;
    m.text = Cp932Stream{0, false, 0, false};
    ++m.messages;

    char address[2 * kTagValueBytes + 32];
    const std::size_t address_length = address_of(msg, address);
    MessageTime when{};
    const bool dated = message_time(msg.keywords[kDate], msg.keywords[kTime], when);
    char line[256];
    put_mark(m.marks, *m.out, MarkKind::separator, m.messages);  // a blank line between messages
    // The "From " line's time is UTC, as mbox has it: Japan is 9 hours ahead.
    int y = 1970, mo = 1, d = 1, h = 0, mi = 0, wd = 4;
    if (dated) {
        long long minutes = (days_from_civil(when.year, when.month, when.day) * 24 + when.hour) * 60 + when.minute - 9LL * 60;
        const long long days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
        minutes -= days * 1440;
        civil_from_days(days, y, mo, d);
        h = static_cast<int>(minutes / 60);
        mi = static_cast<int>(minutes % 60);
        wd = weekday_of(days);
    }
    // "From ADDRESS Www Mmm DD HH:MM:00 YYYY", the day padded with a blank.
    const char* from = address_length < 120 && !std::strchr(address, ' ') ? address : "nobody@talvern.invalid";
    write_out(m, "From ", 5);
    write_out(m, from, std::strlen(from));
    char stamp[20] = {' ', 0, 0, 0, ' ', 0, 0, 0, ' ', 0, 0, ' ', 0, 0, ':', 0, 0, ':', '0', '0'};
    std::memcpy(stamp + 1, kWeekdays[wd], 3);
    std::memcpy(stamp + 5, kMonths[mo - 1], 3);
    stamp[9] = d < 10 ? ' ' : static_cast<char>('0' + d / 10);
    stamp[10] = static_cast<char>('0' + d % 10);
    stamp[12] = static_cast<char>('0' + h / 10);
    stamp[13] = static_cast<char>('0' + h % 10);
    stamp[15] = static_cast<char>('0' + mi / 10);
    stamp[16] = static_cast<char>('0' + mi % 10);
    write_out(m, stamp, sizeof stamp);
    write_out(m, " ", 1);
    write_number(*m.out, y);
    write_out(m, "\n", 1);

    put_from(m, msg, address, address_length);
    const TagValue& title = msg.title.present ? msg.title : msg.keywords[kTitle];
    if (title.present) put_value_header(m, "Subject", title, ValueForm::text);
    if (dated) {
        add(m, line, put_date_header(when, line));
    } else if (msg.keywords[kDate].present || msg.keywords[kTime].present) {
        // No calendar date or clock time: the text as found.
        std::uint8_t found[2 * kMaxValueUtf8 + 2];
        std::size_t f = 0;
        for (const int k : {kDate, kTime}) {
            if (!msg.keywords[k].present) continue;
            value_text(msg.keywords[k], form_of_keyword(k), Controls::replaced, m.value);
            if (f) found[f++] = ' ';
            std::memcpy(found + f, m.value.bytes, m.value.length);
            f += m.value.length;
        }
        put_text_header(m, "X-Date-Found", found, f);
    }
    // The same message read again in one run: a counter tells them apart
    // (export/marks.h).
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (const int k : {kForum, kRoom, kNumber, kDate, kTime, kId}) key = fnv1a(key, msg.keywords[k]);
    m.id_at = m.headers_used;
    m.id_key = key;
    put_value_header(m, "X-Forum", msg.keywords[kForum], ValueForm::ascii_back);
    put_value_header(m, "X-Room", msg.keywords[kRoom], ValueForm::text);
    put_value_header(m, "X-Number", msg.keywords[kNumber], ValueForm::ascii_back);
    put_value_header(m, "X-Comment", msg.keywords[kComment], ValueForm::ascii_back);
}

// A text line's bytes in chunks, each decoded where it waits while it
// fits (the usual case: a line in one chunk), else on the way to
// body_bytes.
void text_in_chunks(Mbox& m, const std::uint8_t* bytes, std::size_t n, bool ends) {
    do {
        const std::size_t take = n < kMboxChunkBytes ? n : kMboxChunkBytes;
        const bool last = take == n;
        if (!m.streaming && kMboxBodyBytes - m.body_used >= utf8_room(take)) {
            std::uint8_t* at = m.body + m.body_used;
            const std::size_t length = utf8_of_piece(m.text, bytes, take, ends && last, at);
            note_text(m, at, length);
            m.body_used += length;
        } else {
            const std::size_t length = utf8_of_piece(m.text, bytes, take, ends && last, m.chunk);
            note_text(m, m.chunk, length);
            body_bytes(m, m.chunk, length);
        }
        bytes += take;
        n -= take;
    } while (n > 0);
}

void message_line(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
    Mbox& m = *static_cast<Mbox*>(context);
    if (kind != MessageLine::text) return;
    if (!m.in_line) {
        m.in_line = true;
        m.line_octets = 0;
        m.line_start = m.body_used;
        m.line_may_be_from = false;
    }
    text_in_chunks(m, bytes, n, ends);
    if (ends) {
        // Only a line that reads as a "From " line is looked at again.
        if (m.line_may_be_from && !m.streaming && is_from_line(m.body + m.line_start, m.body_used - m.line_start)) {
            m.from_lines = true;
        }
        static const std::uint8_t lf = '\n';
        body_bytes(m, &lf, 1);
        m.in_line = false;
    }
}

void end_message(void* context, const TaggedMessage&, bool) {
    Mbox& m = *static_cast<Mbox*>(context);
    const bool from_lines = m.from_lines;
    m.from_lines = false;  // for the next message
    if (m.streaming) {
        end_qp(m);
        return;
    }
    write_headers(m, m.needs_quoting);
    if (m.needs_quoting) {
        m.qp_column = 0;
        m.qp_blank = 0;
        write_qp(m, m.body, m.body_used);
        end_qp(m);
    } else if (from_lines) {
        write_body_8bit(m);
    } else if (m.body_used > 0) {
        // No line to quote: the text as it waits, each line with its LF.
        write_out(m, m.body, m.body_used);
        if (m.body[m.body_used - 1] != '\n') write_out(m, "\n", 1);
    }
}


}  // namespace

bool message_time(const TagValue& date, const TagValue& time, MessageTime& when) {
    int ymd = 0;
    if (!digits(date, 8, ymd)) return false;
    when.year = ymd / 10000;
    when.month = ymd / 100 % 100;
    when.day = ymd % 100;
    static const int days_in[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > days_in[when.month - 1]) return false;
    const bool leap = (when.year % 4 == 0 && when.year % 100 != 0) || when.year % 400 == 0;
    if (when.month == 2 && when.day == 29 && !leap) return false;
    when.hour = when.minute = 0;
    if (time.present) {
        int hm = 0;
        if (!digits(time, 4, hm) || hm / 100 > 23 || hm % 100 > 59) return false;
        when.hour = hm / 100;
        when.minute = hm % 100;
    }
    when.weekday = weekday_of(days_from_civil(when.year, when.month, when.day));
    return true;
}

void start_mbox(Mbox& mbox, LogWriter& out, const Marks& marks) {
    mbox.out = &out;
    mbox.marks = marks;
    mbox.messages = 0;
    mbox.from_lines = false;
}

ModeEvents mbox_events(Mbox& mbox) { return ModeEvents{&mbox, begin_message, message_line, end_message}; }

}  // namespace talvern
