// The properties, stated from the rules of the format rather than from the
// code:
//
// 1. Line ends. Every LF written is preceded by a CR and every CR is
//    followed by an LF (option texts hold neither); the output ends with
//    CR LF unless it is empty or the log's last line is unterminated and a
//    whole number of 1023-byte pieces long (such a piece is copied as read).
// 2. Nothing is lost. Take the log up to its first Ctrl-Z, drop every CR,
//    and cut it into pieces: lines up to and including their LF, at most
//    1023 bytes each. Each piece has a role: a message header (three
//    digits "/" three digits and a blank, or five "/" five and a blank,
//    with no deletion notice at its title position) makes the piece behind
//    it its second header line; the last piece, when it has no LF and its
//    read met the end, is the final line; all others are body pieces. The
//    content is the pieces in order, each as read with LF as CR LF, with
//    one blank before every piece but a header that begins with "#", and
//    the final line with its trailing blanks cut and a CR LF added
//    (nothing when only blanks were left). The output must be that content
//    with tag lines put in: whole lines beginning with "#", each starting a
//    line, where one that is not at a line start is preceded by an added
//    CR LF.
// 3. Frames balance. Among those tag lines, every "#S" is followed by
//    exactly one "#E" before the next "#S" or the end, and no "#E" comes
//    without a "#S" before it.
// 4. Reading the log whole or in small pieces gives the same bytes and the
//    same status, 0; so does converting it from a file in parts by several
//    threads. Each run counts the messages it framed: the "#S" lines of
//    its output. Standard error holds hints alone, whole lines that begin
//    "TALVERN: " (which of them may differ with the size of the first
//    block read).
// 5. A reader finds the frames by the tag lines alone (option texts hold no
//    line end): outside a frame no line begins with "#" but the "#S" that
//    opens one; inside, the "#W", "#T", "#F" and "#K" lines come first, and
//    after the first other line no line begins with "#" until the "#E";
//    every frame is closed.
#include "fuzz/properties.h"

#include "support/harness.h"
#include "support/sjis.h"

namespace talvern_fuzz {

namespace {

using talvern_test::kCommentWord;
using talvern_test::kDateWord;
using talvern_test::kDeletedByPoster;
using talvern_test::kDeletedBySysop;
using talvern_test::kForumWord;
using talvern_test::kHandleWord;
using talvern_test::kIdWord;
using talvern_test::kNumberWord;
using talvern_test::kPosterDeletion;
using talvern_test::kRoomWord;
using talvern_test::kSysopDeletion;
using talvern_test::kTimeWord;
using talvern_test::kTitleWord;

// The category words, as -D takes them, and a half-width "ID", which is
// none of them.
const std::string kHalfWidthId = "ID";
const std::string* const kCategories[] = {&kForumWord,  &kRoomWord, &kNumberWord, &kTitleWord,   &kIdWord,
                                          &kHandleWord, &kDateWord, &kTimeWord,   &kCommentWord, &kHalfWidthId};

struct Piece {
    std::string text;  // without its LF
    bool line_feed;
};

// The log's pieces, cut by the input rules.
std::vector<Piece> pieces_of(const std::string& log, bool& last_met_end) {
    std::vector<Piece> pieces;
    std::string text;
    last_met_end = false;
    std::size_t i = 0;
    for (;;) {
        bool end = false, lf = false;
        text.clear();
        while (text.size() < 1023) {
            if (i == log.size() || log[i] == '\x1a') {
                end = true;
                break;
            }
            const char b = log[i++];
            if (b == '\r') continue;
            if (b == '\n') {
                lf = true;
                break;
            }
            text += b;
        }
        if (!text.empty() || lf) {
            pieces.push_back(Piece{text, lf});
            last_met_end = end;
        }
        if (end) return pieces;
        if (!lf && text.size() == 1023 && i == log.size()) {
            last_met_end = false;  // the read stopped at the limit, before the end
            return pieces;
        }
    }
}

bool digits(const std::string& s, std::size_t from, std::size_t count) {
    if (s.size() < from + count) return false;
    for (std::size_t k = from; k < from + count; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
    }
    return true;
}

// Answers the title position of a message header, or 0 for no header.
std::size_t header_title(const std::string& s) {
    if (digits(s, 0, 3) && s.size() > 7 && s[3] == '/' && digits(s, 4, 3) && s[7] == ' ') return 38;
    if (digits(s, 0, 5) && s.size() > 11 && s[5] == '/' && digits(s, 6, 5) && s[11] == ' ') return 39;
    return 0;
}

bool is_deleted(const std::string& s, std::size_t title) {
    for (const std::string* notice : {&kDeletedByPoster, &kDeletedBySysop, &kPosterDeletion, &kSysopDeletion}) {
        if (s.size() >= title + notice->size() && s.compare(title, notice->size(), *notice) == 0) return true;
    }
    return false;
}

// A copied piece with the blank that keeps a "#" from passing for a tag.
std::string copied(const std::string& text) { return (!text.empty() && text[0] == '#' ? " " : "") + text; }

// A last line as it is written: trailing blanks cut, then CR LF; nothing
// when only blanks were left.
std::string as_last_line(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? text : copied(text) + "\r\n";
}

// What the output must hold apart from tag lines, per rule 2.
std::string content_of(const std::string& log, bool& ends_unended) {
    bool last_met_end = false;
    const std::vector<Piece> pieces = pieces_of(log, last_met_end);
    std::string content;
    ends_unended = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        const bool final_line = k + 1 == pieces.size() && !p.line_feed && last_met_end;
        if (final_line) {
            content += as_last_line(p.text);
            break;
        }
        const std::size_t title = header_title(p.text);
        if (title && !is_deleted(p.text, title)) {
            if (k + 1 == pieces.size() && !p.line_feed) {  // the input ends behind it: a last line
                content += as_last_line(p.text);
                break;
            }
            content += p.text + (p.line_feed ? "\r\n" : "");
            if (k + 1 < pieces.size()) {
                const Piece& second = pieces[++k];
                const bool second_final = k + 1 == pieces.size() && !second.line_feed && last_met_end;
                if (second_final) {
                    content += as_last_line(second.text);
                    break;
                }
                content += copied(second.text) + (second.line_feed ? "\r\n" : "");
                ends_unended = !second.line_feed;
            } else {
                ends_unended = !p.line_feed;
            }
            continue;
        }
        content += copied(p.text) + (p.line_feed ? "\r\n" : "");
        ends_unended = !p.line_feed;
    }
    if (!content.empty() && content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0)
        ends_unended = false;
    return content;
}

std::string check_line_ends(const std::string& out, bool may_end_unended) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) return "an LF without its CR at " + std::to_string(i);
        if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n'))
            return "a CR without an LF at " + std::to_string(i);
    }
    if (!out.empty() && out.compare(out.size() - 2 < out.size() ? out.size() - 2 : 0, 2, "\r\n") != 0 &&
        !may_end_unended)
        return "the output does not end with CR LF";
    return "";
}

// Rules 2 and 3: the output is the content with tag lines put in.
std::string check_content(const std::string& out, const std::string& content) {
    std::size_t o = 0, e = 0;
    bool open = false;
    while (o < out.size()) {
        const bool line_start = o == 0 || (o >= 2 && out[o - 2] == '\r' && out[o - 1] == '\n');
        if (line_start && out[o] == '#') {
            const std::size_t end = out.find("\r\n", o);
            if (end != std::string::npos) {
                const std::string line = out.substr(o, end + 2 - o);
                // Content that begins with "#" (a second or last line) and
                // has no line end of its own, with the line end put in
                // before the "#S" or "#E" behind it.
                const bool unended_content = content.compare(e, line.size() - 2, line, 0, line.size() - 2) == 0 &&
                                             content.compare(e + line.size() - 2, 2, "\r\n") != 0 &&
                                             (out.compare(end + 2, 4, "#S\r\n") == 0 || out.compare(end + 2, 4, "#E\r\n") == 0);
                if (!unended_content && content.compare(e, line.size(), line) != 0) {  // a tag line
                    if (line == "#S\r\n") {
                        if (open) return "#S inside an open frame at " + std::to_string(o);
                        open = true;
                    } else if (line == "#E\r\n") {
                        if (!open) return "#E without #S at " + std::to_string(o);
                        open = false;
                    }
                    o = end + 2;
                    continue;
                }
            }
        }
        if (!line_start && out.compare(o, 3, "\r\n#") == 0 && content.compare(e, 2, "\r\n") != 0) {
            o += 2;  // the line end put in before a tag line
            continue;
        }
        if (e >= content.size() || out[o] != content[e])
            return "output byte " + std::to_string(o) + " is neither content (byte " + std::to_string(e) +
                   ") nor a tag line";
        ++o;
        ++e;
    }
    if (e != content.size()) return "content lost from byte " + std::to_string(e);
    if (open) return "a frame is not closed";
    return "";
}

}  // namespace

// Rule 5: the frames as a reader that trusts the tag lines sees them.
std::string check_frames(const std::string& out) {
    enum { outside, tags, text } where = outside;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find("\r\n", at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const std::string where_at = " at output byte " + std::to_string(at);
        at = end + 2;
        if (line.empty() || line[0] != '#') {
            if (where == tags) where = text;
            continue;
        }
        if (where == outside) {
            if (line != "#S") return "a line outside a frame passes for a tag: " + line.substr(0, 40) + where_at;
            where = tags;
        } else if (line == "#E") {
            where = outside;
        } else if (line == "#S") {
            return "#S inside an open frame" + where_at;
        } else if (where == text || line.size() < 2 || std::string("WTFK").find(line[1]) == std::string::npos) {
            return "a line inside a frame passes for a tag: " + line.substr(0, 40) + where_at;
        }
    }
    return where == outside ? "" : "a frame is not closed at the end";
}

// Layout: byte 0, low 3 bits: how many options (0-7); per option a kind
// byte (W, T, K, F, D, in either case, by value mod 10) and a length byte
// with that many text bytes (CR, LF and NUL taken as "x"; for D the first
// text byte picks a category word when the length is 0); then one byte for
// the read size (1 to 256); the rest is the log.
Case decode_case(const std::uint8_t* data, std::size_t size) {
    Case c;
    std::size_t i = 0;
    auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
    const int options = next() & 7;
    static const char kinds[] = "WTKFDwtkfd";
    for (int k = 0; k < options; ++k) {
        const char kind = kinds[next() % 10];
        const std::size_t length = next() % 48;
        std::string text;
        for (std::size_t n = 0; n < length && i < size; ++n) {
            const char b = static_cast<char>(next());
            text += (b == '\r' || b == '\n' || b == '\0') ? 'x' : b;
        }
        if ((kind == 'D' || kind == 'd') && length == 0) text = *kCategories[next() % 10];
        c.arguments.push_back(std::string("-") + kind + text);
    }
    c.read_size = 1 + next() % 256;
    c.log.assign(reinterpret_cast<const char*>(data + i), size - i);
    return c;
}

namespace {

// The "#S" lines of an output, each a frame's opening.
long long openings_in(const std::string& out) {
    long long n = 0;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find("\r\n", at);
        if (end == std::string::npos) end = out.size();
        n += out.compare(at, end - at, "#S") == 0;
        at = end + 2;
    }
    return n;
}

// Lines that begin "TALVERN: " and end in CR LF, and nothing else.
bool only_hints(const std::string& err) {
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = err.find("\r\n", at);
        if (end == std::string::npos || err.compare(at, 9, "TALVERN: ") != 0) return false;
        at = end + 2;
    }
    return true;
}

}  // namespace

std::string check_case(const Case& c) {
    const talvern_test::Outcome whole = talvern_test::run(c.log, c.arguments);
    talvern_test::Streams small;
    small.read_chunk = c.read_size;
    small.input_block = 64 + c.read_size;
    small.output_block = 1 + c.read_size % 97;
    const talvern_test::Outcome pieces = talvern_test::run(c.log, c.arguments, small);
    if (whole.out != pieces.out) return "whole and piecewise reading differ";
    // From a file in parts of a few hundred bytes, by several threads.
    const talvern_test::Outcome parts = talvern_test::run_in_parts(c.log, c.arguments, 3 * c.read_size);
    if (parts.out != whole.out || parts.status != whole.status) return "the conversion in parts differs";
    if (whole.status != 0 || pieces.status != 0) return "a conversion failed";
    const long long openings = openings_in(whole.out);
    for (const talvern_test::Outcome* o : {&whole, &pieces, &parts}) {
        if (!only_hints(o->err)) return "standard error holds more than hints";
        if (o->frames != openings) return "a run counts " + std::to_string(o->frames) + " messages framed for " +
                                          std::to_string(openings) + " openings";
    }

    return check_output(c, whole.out);
}

std::string check_output(const Case& c, const std::string& out) {
    bool ends_unended = false;
    const std::string content = content_of(c.log, ends_unended);
    std::string problem = check_line_ends(out, ends_unended);
    if (problem.empty()) problem = check_content(out, content);
    if (problem.empty()) problem = check_frames(out);
    return problem;
}

}  // namespace talvern_fuzz
