// A copy of a message: identity, compared text, frame.
#include "archive/copy.h"

#include <cstring>

#include "export/mbox.h"
#include "export/values.h"

namespace talvern {

namespace {

void put_value(std::string& out, const TagValue& value) {
    // presence (0, 1, or 2 for a value cut), length in two bytes (low
    // first), the bytes
    const std::size_t n = value.present ? value.length : 0;
    out.push_back(static_cast<char>(!value.present ? 0 : value.cut ? 2 : 1));
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out.append(reinterpret_cast<const char*>(value.bytes), n);
}

bool get_value(const std::string& in, std::size_t& at, TagValue& value) {
    if (in.size() - at < 3) return false;
    const unsigned kind = static_cast<std::uint8_t>(in[at]);
    const std::size_t n = static_cast<std::uint8_t>(in[at + 1]) | std::size_t{static_cast<std::uint8_t>(in[at + 2])} << 8;
    at += 3;
    if (kind > 2 || n > kTagValueBytes || in.size() - at < n) return false;
    value.present = kind != 0;
    value.cut = kind == 2;
    value.length = n;
    std::memcpy(value.bytes, in.data() + at, n);
    at += n;
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool room_known(const TaggedMessage& m) { return m.keywords[kForum].present; }

bool dated(const TaggedMessage& m) { return m.keywords[kDate].present; }

std::string identity_of(const TaggedMessage& m) {
    std::string out(1, dated(m) ? 'D' : 'U');
    if (dated(m)) {
        for (const int k : {kForum, kRoom, kNumber, kId, kDate, kTime}) put_value(out, m.keywords[k]);
    } else {
        for (const int k : {kForum, kRoom, kNumber, kId, kTitle}) put_value(out, m.keywords[k]);
    }
    return out;
}

std::uint64_t identity_key(const TaggedMessage& m) {
    const std::uint64_t key = message_key(m);
    return dated(m) ? key : message_key_more(key, m.keywords[kTitle]);
}

std::string message_id_text(std::uint64_t key) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "<";
    for (int k = 0; k < 16; ++k) out.push_back(hex[(key >> (60 - 4 * k)) & 15]);
    out += "@";
    out += kMailDomain;
    out += ">";
    return out;
}

std::string compared_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    std::size_t kept = 0;  // the compared text up to its last line that is not empty
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t n = end - at;
        while (n > 0 && (is_blank(text[at + n - 1]) || text[at + n - 1] == '\r')) --n;
        out.append(text, at, n);
        out.push_back('\n');
        if (n > 0) kept = out.size();
        at = end + 1;
    }
    out.resize(kept);
    return out;
}

long long line_count(const std::string& compared) {
    long long n = 0;
    for (const char c : compared) n += c == '\n';
    return n;
}

std::string value_utf8(const TagValue& value, int keyword) {
    ValueText text;  // some 3 KB
    value_text(value, form_of_keyword(keyword), Controls::kept, text);
    return std::string(reinterpret_cast<const char*>(text.bytes), text.length);
}

std::string text_utf8(const std::string& text, unsigned& replaced) {
    Cp932Stream stream{0, false, 0, false};
    std::string out(utf8_room(text.size()), '\0');
    const std::size_t n = utf8_of_piece(stream, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true,
                                        reinterpret_cast<std::uint8_t*>(&out[0]));
    out.resize(n);
    replaced = stream.replaced;
    return out;
}

std::string frame_of(const MessageCopy& copy) {
    const TaggedMessage& m = copy.message;
    std::string out;
    put_value(out, m.width);
    put_value(out, m.title);
    put_value(out, m.f_text);
    for (const TagValue& v : m.keywords) put_value(out, v);
    out.push_back(static_cast<char>(m.extra_count));
    for (int i = 0; i < m.extra_count; ++i) put_value(out, m.extras[i]);
    out += copy.text;
    return out;
}

bool frame_message(const std::string& frame, TaggedMessage& m, std::string& text) {
    std::size_t at = 0;
    if (!get_value(frame, at, m.width) || !get_value(frame, at, m.title) || !get_value(frame, at, m.f_text)) return false;
    for (TagValue& v : m.keywords) {
        if (!get_value(frame, at, v)) return false;
    }
    if (at >= frame.size()) return false;
    m.extra_count = static_cast<std::uint8_t>(frame[at++]);
    if (m.extra_count > kMaxExtraKeywords) return false;
    for (int i = 0; i < m.extra_count; ++i) {
        if (!get_value(frame, at, m.extras[i])) return false;
    }
    m.extras_dropped = 0;
    m.line = 0;
    m.log_line = 0;
    text.assign(frame, at, std::string::npos);
    return true;
}

long long number_value(const TagValue& value) {
    if (!value.present) return -1;
    const std::string digits = value_utf8(value, kNumber);
    long long n = 0;
    bool any = false;
    for (const char c : digits) {
        if (c == ' ') continue;
        if (c < '0' || c > '9' || n > 100000000000000LL) return -1;
        n = n * 10 + (c - '0');
        any = true;
    }
    return any ? n : -1;
}

}  // namespace talvern
