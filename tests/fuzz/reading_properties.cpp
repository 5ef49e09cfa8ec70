// The properties, stated from the formats rather than from the code:
//
// 1. No crash, no sanitizer report, whatever the bytes.
// 2. Parts equal the whole. The tagged reader gives the same messages,
//    lines and broken frames for the bytes in one piece and in pieces of
//    any size, and without a text reader the same but the text lines. A
//    reading mode writes the same bytes and counts for its input read as
//    one stream, as a stream of small reads and as a file in parts on
//    several threads.
// 3. --check writes "IN:LINE: what" for each broken frame and ends with
//    "IN: N message(s)".
// 4. --list writes a line a message, UTF-8 with no control character
//    but its line feeds.
// 5. --json writes a line a message, each a JSON object (RFC 8259) in
//    well-formed UTF-8, with no escape of a lone surrogate.
// 6. --mbox writes a "From " line a message; the header lines up to the
//    blank line are the program's own headers (or their folded lines),
//    printable ASCII, and no encoded word decodes to a control character
//    or to bytes that are no UTF-8.
//
// The fuzz bytes: the first chooses the reading (bit 0: a log converted on
// the way, else a tagged file; bits 1-3: the size of the small reads and
// of the reader's pieces; bits 4-7: the size of the parts' cells), the
// rest is the input.
#include "fuzz/reading_properties.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "export/reading.h"
#include "support/memory_streams.h"
#include "tagged/tagged_reader.h"

namespace talvern_fuzz {

namespace {

using talvern::ReadingMode;

constexpr std::size_t kPieces[8] = {1, 2, 3, 7, 64, 511, 4096, ~std::size_t{0}};

std::string number(long long n) { return std::to_string(n); }

// ---- the tagged reader: its events as text

struct Trace {
    std::string text;
    std::string line;  // the pieces of the line being given
    bool in_message = false;
    std::string problem;
};

void put_value(std::string& t, const talvern::TagValue& v) {
    if (!v.present) {
        t += "-|";
        return;
    }
    t.append(reinterpret_cast<const char*>(v.bytes), v.length);
    t += v.cut ? "+|" : "|";
}

void traced_begin(void* c, const talvern::TaggedMessage& m) {
    Trace& t = *static_cast<Trace*>(c);
    if (t.in_message) t.problem = "a message begins inside another";
    t.in_message = true;
    t.text += "B" + number(m.line) + "," + number(m.log_line) + ":";
    put_value(t.text, m.width);
    put_value(t.text, m.title);
    put_value(t.text, m.f_text);
    for (const auto& k : m.keywords) put_value(t.text, k);
    for (int i = 0; i < m.extra_count; ++i) put_value(t.text, m.extras[i]);
    t.text += number(m.extras_dropped) + "\n";
}

void traced_line(void* c, talvern::MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
    Trace& t = *static_cast<Trace*>(c);
    if (!t.in_message) t.problem = "a line given outside a message";
    t.line.append(reinterpret_cast<const char*>(bytes), n);
    if (!ends) return;
    t.text += "L" + number(static_cast<int>(kind)) + ":" + t.line + "\n";
    t.line.clear();
}

void traced_end(void* c, const talvern::TaggedMessage&, bool closed) {
    Trace& t = *static_cast<Trace*>(c);
    if (!t.in_message) t.problem = "a message ends that did not begin";
    if (!t.line.empty()) t.problem = "a message ends inside a line";
    t.in_message = false;
    t.text += closed ? "E\n" : "e\n";
}

void traced_broken(void* c, talvern::BrokenFrame how, long long line) {
    Trace& t = *static_cast<Trace*>(c);
    t.text += "X" + number(static_cast<int>(how)) + "@" + number(line) + "\n";
}

Trace read_tagged(const std::uint8_t* bytes, std::size_t n, std::size_t piece, bool text) {
    static auto reader = std::make_unique<talvern::TaggedReader>();
    Trace trace;
    talvern::start_tagged_reader(*reader, talvern::TaggedEvents{&trace, traced_begin, text ? traced_line : nullptr,
                                                                traced_end, traced_broken});
    for (std::size_t at = 0; at < n;) {
        const std::size_t take = n - at < piece ? n - at : piece;
        talvern::read_tagged_bytes(*reader, bytes + at, take);
        at += take;
    }
    talvern::finish_tagged_reader(*reader);
    if (trace.in_message && trace.problem.empty()) trace.problem = "a message is not ended at the file's end";
    return trace;
}

// The trace without its text lines.
std::string without_lines(const std::string& text) {
    std::string out;
    // Each event is one line of the trace (no value or line holds a LF).
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (text[at] != 'L') out.append(text, at, end + 1 - at);
        at = end + 1;
    }
    return out;
}

std::string check_tagged(const std::uint8_t* bytes, std::size_t n, std::size_t piece) {
    const Trace whole = read_tagged(bytes, n, ~std::size_t{0}, true);
    if (!whole.problem.empty()) return "tagged reader: " + whole.problem;
    const Trace pieces = read_tagged(bytes, n, piece, true);
    if (pieces.text != whole.text) return "tagged reader: pieces of " + number(static_cast<long long>(piece)) + " read otherwise";
    const Trace no_text = read_tagged(bytes, n, piece, false);
    if (no_text.text != without_lines(whole.text)) return "tagged reader: without a text reader the frames differ";
    return "";
}

// ---- the reading modes

struct Reading {
    std::string out;
    long long messages = 0;
    long long broken = 0;
};

// The input as a stream of reads of at most `chunk` (threads 0), or as a
// file read in parts of `cell` bytes on `threads` threads.
Reading read_mode(ReadingMode mode, const std::string& input, bool tagged, std::size_t chunk, int threads,
                  std::size_t cell) {
    static auto work = std::make_unique<talvern::ReadingWork>();
    talvern_test::MemorySink sink;
    std::vector<std::uint8_t> block(4096);
    talvern::LogWriter out = talvern::make_log_writer(talvern_test::byte_sink(sink), block.data(), block.size());
    talvern::start_reading(*work, mode, out, threads, talvern::TextForm::utf8);
    if (threads > 0) work->sizes.tagged_cell = work->sizes.log_cell = cell;
    talvern_test::MemorySource source{&input};
    source.chunk = chunk;
    talvern_test::StringFile file{&input};
    const talvern::FileSource in_file = talvern_test::file_source(file);
    const talvern::ReadingInput in{"IN", talvern_test::byte_source(source), tagged, threads > 0 ? &in_file : nullptr};
    const talvern::ReadingResult r = talvern::read_input(*work, in, talvern::Settings{});
    talvern::finish_reading(*work);
    talvern::finish_writer(out);
    return Reading{sink.bytes, r.messages, r.broken};
}

std::vector<std::string> lines_of(const std::string& out, std::string& problem) {
    std::vector<std::string> lines;
    if (!out.empty() && out.back() != '\n') problem = "the output does not end with a line feed";
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Answers whether the bytes are well-formed UTF-8, and with `controls`
// false whether they hold no control character (C0, DEL, C1).
bool utf8_text(const std::string& s, bool controls) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::uint8_t* end = p + s.size();
    while (p < end) {
        const talvern::Utf8Character c = talvern::utf8_character(p, static_cast<std::size_t>(end - p));
        if (c.length == 0 || c.cut_off) return false;
        if (!controls && (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point < 0xA0))) return false;
        p += c.length;
    }
    return true;
}

// ---- JSON, strictly

struct Json {
    const std::string& s;
    std::size_t at = 0;
    int depth = 0;
    bool fail = false;

    bool more() const { return at < s.size(); }
    char peek() const { return more() ? s[at] : '\0'; }
    void blanks() {
        while (more() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at;
        return true;
    }
    bool literal(const char* word) {
        const std::size_t n = std::strlen(word);
        if (s.compare(at, n, word) != 0) return false;
        at += n;
        return true;
    }
    int hex4() {
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
            ++at;
        }
        return v;
    }
    bool string() {
        if (!take('"')) return false;
        std::string raw;
        for (;;) {
            if (!more()) return false;
            const auto c = static_cast<unsigned char>(s[at++]);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c != '\\') {
                raw += static_cast<char>(c);
                continue;
            }
            const char e = s[at++];
            if (std::strchr("\"\\/bfnrt", e) && e) continue;
            if (e != 'u') return false;
            const int u = hex4();
            if (u < 0) return false;
            if (u >= 0xDC00 && u < 0xE000) return false;  // a trail surrogate alone
            if (u >= 0xD800 && u < 0xDC00) {
                if (!literal("\\u")) return false;
                const int trail = hex4();
                if (trail < 0xDC00 || trail >= 0xE000) return false;
            }
        }
        return utf8_text(raw, true);
    }
    bool number_value() {
        take('-');
        if (take('0')) {
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++at;
        } else {
            return false;
        }
        if (take('.')) {
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++at;
        }
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++at;
        }
        return true;
    }
    bool value() {
        if (++depth > 64) return false;
        blanks();
        bool ok;
        switch (peek()) {
        case '{':
            ok = object();
            break;
        case '[':
            ++at;
            blanks();
            ok = true;
            if (!take(']')) {
                do ok = value(); while (ok && (blanks(), take(',')));
                ok = ok && (blanks(), take(']'));
            }
            break;
        case '"':
            ok = string();
            break;
        case 't':
            ok = literal("true");
            break;
        case 'f':
            ok = literal("false");
            break;
        case 'n':
            ok = literal("null");
            break;
        default:
            ok = number_value();
        }
        --depth;
        blanks();
        return ok;
    }
    bool object() {
        if (!take('{')) return false;
        blanks();
        if (take('}')) return true;
        do {
            blanks();
            if (!string()) return false;
            blanks();
            if (!take(':')) return false;
            if (!value()) return false;
        } while (take(','));
        return take('}');
    }
};

// ---- mail headers

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool base64_decode(const std::string& in, std::string& out) {
    if (in.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < in.size(); i += 4) {
        int d[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            if (in[i + k] == '=' && i + 4 == in.size() && k >= 2) {
                d[k] = 0;
                ++pad;
            } else if (pad || (d[k] = base64_digit(in[i + k])) < 0) {
                return false;
            }
        }
        const unsigned v = static_cast<unsigned>(d[0] << 18 | d[1] << 12 | d[2] << 6 | d[3]);
        out += static_cast<char>(v >> 16);
        if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return true;
}

const char* const kHeaders[] = {"From",    "Subject", "Date",        "X-Date-Found", "Message-ID",
                                "X-Forum", "X-Room",  "X-Number",    "X-Comment",    "MIME-Version",
                                "Content-Type", "Content-Transfer-Encoding"};

// A header's value, unfolded: every "=?" (but a quoted pair's) opens one of
// the program's encoded words, which decodes to UTF-8 with no control
// character.
std::string check_header_value(const std::string& name, const std::string& value) {
    static const std::string kOpening = "=?UTF-8?B?";
    for (std::size_t at = value.find("=?"); at != std::string::npos; at = value.find("=?", at + 2)) {
        if (at > 0 && value[at - 1] == '\\') continue;  // a quoted pair
        if (value.compare(at, kOpening.size(), kOpening) != 0) return name + ": an encoded word not of the program's form";
        const std::size_t end = value.find("?=", at + kOpening.size());
        if (end == std::string::npos) return name + ": an encoded word not closed";
        std::string decoded;
        if (!base64_decode(value.substr(at + kOpening.size(), end - at - kOpening.size()), decoded))
            return name + ": an encoded word of no base64";
        if (!utf8_text(decoded, false)) return name + ": an encoded word decodes to a control character or to no UTF-8";
        at = end;
    }
    return "";
}

}  // namespace

std::string check_json_output(const std::string& out, long long messages) {
    std::string problem;
    const std::vector<std::string> lines = lines_of(out, problem);
    if (!problem.empty()) return "--json: " + problem;
    if (static_cast<long long>(lines.size()) != messages) return "--json: " + number(static_cast<long long>(lines.size())) + " lines for " + number(messages) + " messages";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Json json{lines[i]};
        if (!json.object() || json.more()) return "--json: line " + number(static_cast<long long>(i + 1)) + " is no JSON object in UTF-8";
    }
    return "";
}

std::string check_mbox_output(const std::string& out, long long messages) {
    std::string problem;
    const std::vector<std::string> lines = lines_of(out, problem);
    if (!problem.empty()) return "--mbox: " + problem;
    long long froms = 0;
    bool in_headers = false;
    std::string name, value;
    const auto header_done = [&]() {
        if (name.empty()) return std::string();
        const std::string p = check_header_value(name, value);
        name.clear();
        value.clear();
        return p;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "--mbox: line " + number(static_cast<long long>(i + 1)) + ": ";
        if (line.size() > 998) return where + "longer than 998 octets";
        if (line.compare(0, 5, "From ") == 0) {
            if (in_headers) return where + "a \"From \" line among the headers";
            ++froms;
            in_headers = true;
            continue;
        }
        if (!in_headers) continue;
        for (const char c : line) {
            if (c < 0x20 || c > 0x7E) return where + "a header line holds a byte that is no printable ASCII";
        }
        if (line.empty()) {
            const std::string p = header_done();
            if (!p.empty()) return where + p;
            in_headers = false;
            continue;
        }
        if (line[0] == ' ') {
            if (name.empty()) return where + "a folded line with no header before it";
            value += line.substr(1);
            continue;
        }
        const std::string p = header_done();
        if (!p.empty()) return where + p;
        const std::size_t colon = line.find(':');
        bool own = false;
        for (const char* h : kHeaders) own = own || (colon != std::string::npos && line.compare(0, colon, h) == 0);
        if (!own) return where + "no header of the program's own: " + line.substr(0, 40);
        name = line.substr(0, colon);
        value = line.substr(colon + 1);
    }
    if (in_headers) return "--mbox: the last message's headers do not end";
    if (froms != messages) return "--mbox: " + number(froms) + " \"From \" lines for " + number(messages) + " messages";
    return "";
}

std::string check_list_output(const std::string& out, long long messages) {
    std::string problem;
    const std::vector<std::string> lines = lines_of(out, problem);
    if (!problem.empty()) return "--list: " + problem;
    if (static_cast<long long>(lines.size()) != messages) return "--list: " + number(static_cast<long long>(lines.size())) + " lines for " + number(messages) + " messages";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!utf8_text(lines[i], false)) return "--list: line " + number(static_cast<long long>(i + 1)) + " holds a control character or no UTF-8";
    }
    return "";
}

std::string check_check_output(const std::string& out, long long messages, long long broken) {
    std::string problem;
    const std::vector<std::string> lines = lines_of(out, problem);
    if (!problem.empty()) return "--check: " + problem;
    const std::string count = "IN: " + number(messages) + (messages == 1 ? " message" : " messages");
    if (lines.empty() || lines.back() != count) return "--check: the last line is not \"" + count + "\"";
    if (static_cast<long long>(lines.size()) != broken + 1) return "--check: " + number(static_cast<long long>(lines.size()) - 1) + " lines for " + number(broken) + " broken frames";
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::size_t at = 3;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        if (line.compare(0, 3, "IN:") != 0 || at == 3 || line.compare(at, 2, ": ") != 0 || at + 2 == line.size())
            return "--check: line " + number(static_cast<long long>(i + 1)) + " is not \"IN:LINE: what\"";
    }
    return "";
}

bool reading_target_named(const std::string& name, ReadingTarget& target) {
    static const struct {
        const char* name;
        ReadingTarget target;
    } names[] = {{"tagged", ReadingTarget::tagged}, {"check", ReadingTarget::check}, {"list", ReadingTarget::list},
                 {"json", ReadingTarget::json},     {"mbox", ReadingTarget::mbox}};
    for (const auto& n : names) {
        if (name == n.name) {
            target = n.target;
            return true;
        }
    }
    return false;
}

std::string check_reading_case(ReadingTarget target, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return "";
    const std::uint8_t how = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece = kPieces[how >> 1 & 7];
    if (target == ReadingTarget::tagged) return check_tagged(data + 1, size - 1, piece);
    const bool tagged = (how & 1) == 0;
    const std::size_t cell = 64 + 97 * std::size_t{static_cast<unsigned>(how >> 4)};
    const ReadingMode mode = target == ReadingTarget::check  ? ReadingMode::check
                             : target == ReadingTarget::list ? ReadingMode::list
                             : target == ReadingTarget::json ? ReadingMode::json
                                                             : ReadingMode::mbox;
    const Reading whole = read_mode(mode, input, tagged, ~std::size_t{0}, 0, 0);
    const Reading small = read_mode(mode, input, tagged, piece, 0, 0);
    const Reading parts = read_mode(mode, input, tagged, ~std::size_t{0}, 3, cell);
    for (const Reading* r : {&small, &parts}) {
        if (r->out != whole.out || r->messages != whole.messages || r->broken != whole.broken)
            return std::string(r == &small ? "reads of " + number(static_cast<long long>(piece)) : "parts of " + number(static_cast<long long>(cell))) +
                   " give other bytes than one stream";
    }
    switch (target) {
    case ReadingTarget::check:
        return check_check_output(whole.out, whole.messages, whole.broken);
    case ReadingTarget::list:
        return check_list_output(whole.out, whole.messages);
    case ReadingTarget::json:
        return check_json_output(whole.out, whole.messages);
    default:
        return check_mbox_output(whole.out, whole.messages);
    }
}

}  // namespace talvern_fuzz
