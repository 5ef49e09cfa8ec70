// Messages as JSON objects.
#include "export/json_lines.h"

#include <cstdio>
#include <cstring>

#include "base/byte_words.h"
#include "base/utf8.h"
#include "io/shown_text.h"

namespace talvern {

namespace {

// One character inside a JSON string: quote, backslash and every control
// character (C0, DEL, C1) escaped.
inline void put_json_character(LogWriter& out, std::uint32_t cp) {
    if (cp >= 0x20 && cp != '"' && cp != '\\' && cp != 0x7F) {
        if (cp < 0x80) {
            const std::uint8_t b = static_cast<std::uint8_t>(cp);
            write_raw(out, &b, 1);
            return;
        }
        if (cp >= 0xA0) {
            std::uint8_t u[4];
            write_raw(out, u, put_utf8(cp, u));
            return;
        }
    }
    char e[8];
    std::size_t n = 2;
    e[0] = '\\';
    switch (cp) {
    case '"': e[1] = '"'; break;
    case '\\': e[1] = '\\'; break;
    case '\n': e[1] = 'n'; break;
    case '\r': e[1] = 'r'; break;
    case '\t': e[1] = 't'; break;
    case '\b': e[1] = 'b'; break;
    case '\f': e[1] = 'f'; break;
    default:
        std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned>(cp));
        n = 6;
    }
    write_raw(out, e, n);
}

// The bytes that may need an escape: C0 controls, quote, backslash, DEL,
// and C2, which begins the C1 controls (C2 80 to C2 9F).
struct SpecialBytes {
    bool is[256];
    constexpr SpecialBytes() : is() {
        for (unsigned b = 0; b < 0x20; ++b) is[b] = true;
        is[static_cast<unsigned char>('"')] = is[static_cast<unsigned char>('\\')] = is[0x7F] = is[0xC2] = true;
    }
};
constexpr SpecialBytes kSpecial;

// Whether a word of eight bytes holds one that may need an escape (a byte
// below 0x20, or one equal to any of the others above).
inline bool has_special_byte(std::uint64_t w) {
    return (bytes_below(w, 0x20) | bytes_equal(w, '"') | bytes_equal(w, '\\') | bytes_equal(w, 0x7F) |
            bytes_equal(w, 0xC2)) != 0;
}

// UTF-8 inside a JSON string, its runs of plain characters at once (eight
// bytes at a time where none may need an escape).
void write_json_run(LogWriter& out, const std::uint8_t* t, std::size_t n) {
    std::size_t plain = 0;
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, t + i, 8);
            if (!has_special_byte(word)) {
                i += 8;
                continue;
            }
        }
        const std::uint8_t b = t[i];
        if (!kSpecial.is[b] || (b == 0xC2 && !(i + 1 < n && t[i + 1] < 0xA0))) {  // 0xC2: no C1 control
            ++i;
            continue;
        }
        write_raw(out, t + plain, i - plain);
        if (b == 0xC2) {
            put_json_character(out, t[i + 1]);
            ++i;
        } else {
            put_json_character(out, b);
        }
        plain = ++i;
    }
    write_raw(out, t + plain, n - plain);
}

void put_value(JsonLines& json, const TagValue& value, ValueForm form) {
    if (!value.present) {
        write_raw_text(*json.out, "null");
        return;
    }
    ValueText& text = json.value;
    value_text(value, form, Controls::kept, text);
    json.replaced += text.replaced;
    write_raw(*json.out, "\"", 1);
    if (text.quotable) {
        write_json_run(*json.out, text.bytes, text.length);  // UTF-8 as decoded
    } else {
        write_raw(*json.out, text.bytes, text.length);
    }
    write_raw(*json.out, "\"", 1);
}

// A field's name between its comma and its colon, as written.
struct FieldName {
    const char* text;
    std::size_t length;
};
template <std::size_t kN>
constexpr FieldName field_name(const char (&text)[kN]) {
    return FieldName{text, kN - 1};
}

void put_field(JsonLines& json, const FieldName& name, const TagValue& value, ValueForm form) {
    write_raw(*json.out, name.text, name.length);
    put_value(json, value, form);
}

void json_piece(void* context, const std::uint8_t* bytes, std::size_t n) {
    write_json_characters(*static_cast<LogWriter*>(context), bytes, n);
}

// A file name: a Shift-JIS one in its characters (name_in_utf8).
void write_json_name(LogWriter& out, const char* name) {
    write_byte(out, '"');
    name_in_utf8(name, json_piece, &out);
    write_byte(out, '"');
}

void begin_object(void* context, const TaggedMessage& m) {
    JsonLines& json = *static_cast<JsonLines*>(context);
    LogWriter& out = *json.out;
    json.replaced = 0;
    json.text_begun = false;
    json.in_line = false;
    json.text = Cp932Stream{0, false, 0, false};
    write_raw_text(out, "{\"file\":");
    if (json.file_json_length > 0) {
        write_raw(out, json.file_json, json.file_json_length);
    } else {
        write_json_name(out, json.file);
    }
    write_raw_text(out, ",\"line\":");
    if (json.from_log) {
        put_mark(json.marks, out, MarkKind::log_line, m.log_line);
    } else {
        put_mark(json.marks, out, MarkKind::line, m.line);
    }
    static constexpr FieldName names[kKeywordCount] = {
        field_name(",\"forum\":"),  field_name(",\"room\":"), field_name(",\"number\":"),
        field_name(",\"title\":"),  field_name(",\"id\":"),   field_name(",\"handle\":"),
        field_name(",\"date\":"),   field_name(",\"time\":"), field_name(",\"comment\":")};
    for (int k = 0; k < kKeywordCount; ++k) {
        // The title is the "#T" line's, whole; the keyword's is cut at 40 bytes.
        const TagValue& value = k == kTitle && m.title.present ? m.title : m.keywords[k];
        put_field(json, names[k], value, form_of_keyword(k));
    }
    write_raw_text(out, ",\"keywords\":[");
    for (int i = 0; i < m.extra_count; ++i) {
        if (i) write_raw_text(out, ",");
        put_value(json, m.extras[i], ValueForm::text);
    }
    write_raw_text(out, "],\"text\":\"");
}

void text_line(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
    JsonLines& json = *static_cast<JsonLines*>(context);
    if (kind != MessageLine::text) return;
    LogWriter& out = *json.out;
    // Text lines are joined with "\n": one before each line but the first.
    if (!json.in_line) {
        if (json.text_begun) write_raw_text(out, "\\n");
        json.text_begun = true;
        json.in_line = true;
    }
    // In chunks whose UTF-8 fits a span: decoded into the output itself,
    // and only a chunk with a character to escape gone over again.
    constexpr std::size_t kChunk = (kMaxSpanBytes - 3) / 3;
    static_assert(utf8_room(kChunk) <= kMaxSpanBytes, "a chunk's UTF-8 fits a span");
    do {
        const std::size_t take = n < kChunk ? n : kChunk;
        const bool last = take == n;
        Span span = begin_span<utf8_room(kChunk)>(out);
        const std::size_t length = utf8_of_piece(json.text, bytes, take, ends && last, span.at);
        if (json.text.quotable) {
            std::uint8_t utf8[utf8_room(kChunk)];  // the span is left unused
            std::memcpy(utf8, span.at, length);
            write_json_run(out, utf8, length);
        } else {
            span.at += length;
            end_span(out, span);
        }
        bytes += take;
        n -= take;
    } while (n > 0);
    if (ends) json.in_line = false;
}

void end_object(void* context, const TaggedMessage&, bool) {
    JsonLines& json = *static_cast<JsonLines*>(context);
    LogWriter& out = *json.out;
    static const char kReplaced[] = "\",\"replaced\":";
    write_raw(out, kReplaced, sizeof kReplaced - 1);
    write_number(out, json.replaced + json.text.replaced);
    write_raw(out, "}\n", 2);
}


}  // namespace

void write_json_utf8(LogWriter& out, const std::uint8_t* bytes, std::size_t n) {
    write_raw(out, "\"", 1);
    write_json_characters(out, bytes, n);
    write_raw(out, "\"", 1);
}

void write_json_characters(LogWriter& out, const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const Utf8Character c = utf8_character(bytes + i, n - i);
        if (c.length == 0) {
            put_json_character(out, kReplacementCharacter);
            ++i;
            continue;
        }
        put_json_character(out, c.code_point);
        i += c.length;
    }
}

void start_json_lines(JsonLines& json, LogWriter& out, const Marks& marks, const char* file, bool from_log) {
    json.out = &out;
    json.marks = marks;
    json.file = file;
    json.file_json_length = 0;
    const std::size_t n = std::strlen(file);
    if (6 * n + 2 <= sizeof json.file_json) {
        // It fits: the writer never hands anything on.
        const ByteSink none{[](void*, const std::uint8_t*, std::size_t) { return 0L; }, nullptr};
        LogWriter held = make_log_writer(none, json.file_json, sizeof json.file_json);
        write_json_name(held, file);
        json.file_json_length = held.used;
    }
    json.from_log = from_log;
}

ModeEvents json_lines_events(JsonLines& json) {
    return ModeEvents{&json, begin_object, text_line, end_object};
}

}  // namespace talvern
