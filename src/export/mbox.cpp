// Messages as mail: the "From " line, RFC 5322 headers, the text in
// UTF-8 as it waits for its end (8bit or quoted-printable).
#include "export/mbox.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "export/mboxrd.h"

namespace talvern {

namespace {

constexpr std::size_t kMaxLineOctets = 998;
constexpr char kNoId[] = "nobody";

// ---- headers

// A value in a header: its control characters (a log's ESC or BEL, a
// tagged file's lone CR) as U+FFFD, which no reader takes for a line's end
// or a terminal's command; the text keeps its bytes.
void put_value_header(Mbox& m, const char* name, const TagValue& value, ValueForm form) {
    if (!value.present) return;
    value_text(value, form, Controls::replaced, m.value);
    put_text_header(m.headers, name, m.value.bytes, m.value.length);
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

// The longest local part whose address still fits a line of 998 octets,
// the most a mail line holds, whole: in the "From " line before its date
// (the longest of the lines the address goes in). A longer one, as a tagged
// file may give, is no address a reader takes.
constexpr std::size_t kMostLocalPartBytes =
    998 - (sizeof "From @" - 1) - (sizeof kMailDomain - 1) - (sizeof " Thu Jan  1 00:00:00 1970" - 1);

// The ID as the address's local part: a dot-atom as it is, other printable
// ASCII as a quoted string (the "=" of "=?" as a quoted pair); an ID with
// any other byte, or too long for a line, cannot be one.
bool put_local_part(char* out, std::size_t& n, const std::uint8_t* id, std::size_t length) {
    while (length > 0 && id[length - 1] == ' ') --length;  // the field's padding
    if (length == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    if (is_dot_atom(id, length)) {
        if (length > kMostLocalPartBytes) return false;
        std::memcpy(out + n, id, length);
        n += length;
        return true;
    }
    const std::size_t start = n;
    out[n++] = '"';
    for (std::size_t i = 0; i < length; ++i) {
        if (id[i] == '"' || id[i] == '\\' || opens_encoded_word(id, i, length)) out[n++] = '\\';
        out[n++] = static_cast<char>(id[i]);
    }
    out[n++] = '"';
    if (n - start > kMostLocalPartBytes) {
        n = start;
        return false;
    }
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
    Folding f = start_header(m.headers, "From");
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
    o = put_chars(o, kWeekdayNames[when.weekday], 3);
    o = put_chars(o, ", ", 2);
    o += put_decimal(when.day, o);
    *o++ = ' ';
    o = put_chars(o, kMonthNames[when.month - 1], 3);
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

void write_headers(Mbox& m, bool quoted_printable) {
    // Never so (the room holds every header at its longest), but a header
    // cut short must not run into the next: whole lines only.
    MailHeaders& h = m.headers;
    if (h.cut) {
        while (h.used > 0 && h.bytes[h.used - 1] != '\n') --h.used;
    }
    // The Message-ID in its place (were the headers cut before it, after
    // them).
    const std::size_t id_at = m.id_at < h.used ? m.id_at : h.used;
    write_out(m, h.bytes, id_at);
    if (m.id_lines) {
        write_out(m, m.id_lines, m.id_lines_size);
    } else {
        put_mark(m.marks, *m.out, MarkKind::message_id, m.messages, m.id_key);
    }
    write_out(m, h.bytes + id_at, h.used - id_at);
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
        write_quoted_printable(m.qp, t, n);
        return;
    }
    if (m.body_used + n > kMboxBodyBytes) {
        // Too long to wait for: quoted-printable, which takes any text.
        m.streaming = true;
        write_headers(m, true);
        start_quoted_printable(m.qp, *m.out);
        write_quoted_printable(m.qp, m.body, m.body_used);
        write_quoted_printable(m.qp, t, n);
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

// The Date header where the keyword values are a date and a time, else
// what they hold as X-Date-Found.
void put_date_headers(Mbox& m, const TaggedMessage& msg, const MessageTime* when) {
    if (when) {
        char line[256];
        add_to_headers(m.headers, line, put_date_header(*when, line));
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
        put_text_header(m.headers, "X-Date-Found", found, f);
    }
}

// The headers after the Message-ID's place: the message's place in the
// service.
void put_place_headers(Mbox& m, const TaggedMessage& msg) {
    // The same message read again in one run: a counter tells them apart
    // (export/marks.h).
    m.id_at = m.headers.used;
    m.id_key = message_key(msg);
    put_value_header(m, "X-Forum", msg.keywords[kForum], ValueForm::ascii_back);
    put_value_header(m, "X-Room", msg.keywords[kRoom], ValueForm::text);
    put_value_header(m, "X-Number", msg.keywords[kNumber], ValueForm::ascii_back);
    put_value_header(m, "X-Comment", msg.keywords[kComment], ValueForm::ascii_back);
}

void begin_message(void* context, const TaggedMessage& msg) {
    Mbox& m = *static_cast<Mbox*>(context);
    clear_headers(m.headers);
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
    put_mark(m.marks, *m.out, MarkKind::separator, m.messages);  // a blank line between messages
    // The "From " line's time is UTC, as mbox has it: Japan is 9 hours ahead.
    const MessageTime utc = dated ? hours_earlier(when, 9) : MessageTime{};
    write_separator_line(*m.out, address, address_length, dated ? &utc : nullptr);

    put_from(m, msg, address, address_length);
    const TagValue& title = msg.title.present ? msg.title : msg.keywords[kTitle];
    if (title.present) put_value_header(m, "Subject", title, ValueForm::text);
    put_date_headers(m, msg, dated ? &when : nullptr);
    put_place_headers(m, msg);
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
        end_quoted_printable(m.qp);
        return;
    }
    write_headers(m, m.needs_quoting);
    if (m.needs_quoting) {
        start_quoted_printable(m.qp, *m.out);
        write_quoted_printable(m.qp, m.body, m.body_used);
        end_quoted_printable(m.qp);
    } else if (from_lines) {
        write_quoting_from_lines(*m.out, m.body, m.body_used);
    } else if (m.body_used > 0) {
        // No line to quote: the text as it waits, each line with its LF.
        write_out(m, m.body, m.body_used);
        if (m.body[m.body_used - 1] != '\n') write_out(m, "\n", 1);
    }
}

}  // namespace

std::uint64_t message_key(const TaggedMessage& msg) {
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (const int k : {kForum, kRoom, kNumber, kDate, kTime, kId}) key = fnv1a(key, msg.keywords[k]);
    return key;
}

std::uint64_t message_key_more(std::uint64_t key, const TagValue& value) { return fnv1a(key, value); }

void start_mbox(Mbox& mbox, LogWriter& out, const Marks& marks) {
    mbox.out = &out;
    mbox.marks = marks;
    mbox.messages = 0;
    mbox.from_lines = false;
    mbox.id_lines = nullptr;
    mbox.id_lines_size = 0;
}

ModeEvents mbox_events(Mbox& mbox) { return ModeEvents{&mbox, begin_message, message_line, end_message}; }

}  // namespace talvern
