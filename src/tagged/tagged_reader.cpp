// The frames of a tagged file, found by their tag lines.
#include "tagged/tagged_reader.h"

#include <cstring>

#include "base/tagged_words.h"

namespace talvern {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kAtSign[2] = {0x81, 0x97};  // ＠

void set_value(TagValue& value, const std::uint8_t* bytes, std::size_t n, bool cut) {
    value.cut = cut || n > kTagValueBytes;
    if (n > kTagValueBytes) n = kTagValueBytes;
    std::memcpy(value.bytes, bytes, n);
    value.length = n;
    value.present = true;
}

bool is_tag(const std::uint8_t* line, std::size_t n, std::uint8_t kind) { return n >= 2 && line[1] == kind; }

bool is_whole_tag(const std::uint8_t* line, std::size_t n, std::uint8_t kind) { return n == 2 && line[1] == kind; }

// Answers the length of the value before "＠" and the category word at the
// end of the `n` bytes, or -1 when they do not end so.
long value_before_word(const std::uint8_t* value, std::size_t n, const char* word) {
    const std::size_t word_bytes = std::strlen(word);
    const std::size_t ending = sizeof kAtSign + word_bytes;
    if (n < ending) return -1;
    const std::uint8_t* at = value + n - ending;
    if (std::memcmp(at, kAtSign, sizeof kAtSign) != 0 || std::memcmp(at + 2, word, word_bytes) != 0) return -1;
    return static_cast<long>(n - ending);
}

// The date line's value: ESC and eight digits, nothing more. A handle or a
// title may begin with ESC too; those end in their category word.
bool is_date_value(const std::uint8_t* value, std::size_t n) {
    if (n != 9 || value[0] != kEsc) return false;
    for (std::size_t i = 1; i < n; ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
    }
    return true;
}

// A "#K" line: the keyword next in the fixed order that its ending names,
// or else a -K line. The date line alone is known by its form, the ESC
// before its digits. Once a -K line came, every later one is a -K line too.
void read_keyword_line(TaggedReader& r, const std::uint8_t* value, std::size_t n, bool cut) {
    TaggedMessage& m = r.message;
    if (m.extra_count == 0 && m.extras_dropped == 0 && !cut) {
        if (is_date_value(value, n) && r.next_keyword <= kDate) {
            set_value(m.keywords[kDate], value + 1, n - 1, false);
            r.next_keyword = kDate + 1;
            return;
        }
        for (int k = r.next_keyword; k < kKeywordCount; ++k) {
            if (k == kDate) continue;
            const long length = value_before_word(value, n, kCategoryWords[k]);
            if (length < 0) continue;
            set_value(m.keywords[k], value, static_cast<std::size_t>(length), false);
            r.next_keyword = k + 1;
            return;
        }
    }
    if (m.extra_count == kMaxExtraKeywords) {
        ++m.extras_dropped;
        return;
    }
    set_value(m.extras[m.extra_count++], value, n, cut);
}

void open_frame(TaggedReader& r) {
    TaggedMessage& m = r.message;
    m.line = r.line;
    m.log_line = 0;
    m.width.present = m.title.present = m.f_text.present = false;
    for (TagValue& v : m.keywords) v.present = false;
    m.extra_count = 0;
    m.extras_dropped = 0;
    r.next_keyword = 0;
    r.at = ReadingAt::tag_lines;
}

// The frame's tag lines are all read: the message begins.
void begin_message(TaggedReader& r, long long log_line) {
    r.message.log_line = log_line;
    r.events.begin(r.events.context, r.message);
}

// Ends the frame open (tag lines read or not), closed by "#E" or not.
void end_frame(TaggedReader& r, bool closed) {
    if (r.at == ReadingAt::tag_lines) begin_message(r, r.log_line + 1);
    r.events.end(r.events.context, r.message, closed);
    r.at = ReadingAt::outside;
}

void tell_broken(TaggedReader& r, BrokenFrame how, long long line) { r.events.broken(r.events.context, how, line); }

// Inside a frame: "#E" closes it, and "#S" is broken and opens the next.
// Answers whether the line was one of them.
bool closes_frame(TaggedReader& r, const std::uint8_t* line, std::size_t n) {
    if (is_whole_tag(line, n, 'E')) {
        end_frame(r, true);
        return true;
    }
    if (!is_whole_tag(line, n, 'S')) return false;
    tell_broken(r, BrokenFrame::opened_in_frame, r.line);
    end_frame(r, false);
    open_frame(r);
    return true;
}

void read_tag_line(TaggedReader& r, const std::uint8_t* line, std::size_t n, bool cut) {
    switch (r.at) {
    case ReadingAt::outside:
        if (is_whole_tag(line, n, 'S')) {
            open_frame(r);
        } else {
            tell_broken(r, BrokenFrame::tag_line_outside, r.line);
        }
        return;
    case ReadingAt::passing_over:
        if (is_whole_tag(line, n, 'S')) open_frame(r);
        return;
    case ReadingAt::tag_lines:
        if (closes_frame(r, line, n)) return;
        if (is_tag(line, n, 'W')) {
            set_value(r.message.width, line + 2, n - 2, cut);
        } else if (is_tag(line, n, 'T')) {
            set_value(r.message.title, line + 2, n - 2, cut);
        } else if (is_tag(line, n, 'F')) {
            set_value(r.message.f_text, line + 2, n - 2, cut);
        } else if (is_tag(line, n, 'K')) {
            read_keyword_line(r, line + 2, n - 2, cut);
        }
        return;  // any other tag line before the text is passed over
    case ReadingAt::header:
    case ReadingAt::second_header:
    case ReadingAt::text:
        if (!closes_frame(r, line, n)) {
            // The rest of the frame cannot be told from the lines around
            // it: reading goes on at the next "#S".
            tell_broken(r, BrokenFrame::tag_line_in_text, r.line);
            end_frame(r, false);
            r.at = ReadingAt::passing_over;
        }
        return;
    }
}

// A line that is no tag line begins: what it is in the frame.
void begin_plain_line(TaggedReader& r) {
    ++r.log_line;
    switch (r.at) {
    case ReadingAt::tag_lines:
        begin_message(r, r.log_line);
        r.at = ReadingAt::header;
        break;
    case ReadingAt::header:
        r.at = ReadingAt::second_header;
        break;
    case ReadingAt::second_header:
        r.at = ReadingAt::text;
        break;
    default:
        break;
    }
}

// What the line being read is, once its first byte is known.
bool line_is_passed_over(const TaggedReader& r) { return r.at == ReadingAt::outside || r.at == ReadingAt::passing_over; }

MessageLine kind_of_line(const TaggedReader& r) {
    // `at` has moved on at the line's start: it names what comes next.
    return r.at == ReadingAt::header ? MessageLine::header
           : r.at == ReadingAt::second_header ? MessageLine::second_header
                                              : MessageLine::text;
}

void give_piece(TaggedReader& r, const std::uint8_t* bytes, std::size_t n, bool ends) {
    r.events.line(r.events.context, kind_of_line(r), bytes, n, ends);
}

// A piece of a line that is no tag line; `ends` when its LF follows.
void read_plain_piece(TaggedReader& r, const std::uint8_t* bytes, std::size_t n, bool ends) {
    if (line_is_passed_over(r) || !r.events.line) return;
    static const std::uint8_t cr = 0x0D;
    if (ends) {
        if (n > 0 && bytes[n - 1] == 0x0D) {
            --n;
        } else if (n == 0 && r.held_cr) {
            r.held_cr = false;  // it was the CR of CR LF
        }
    }
    if (r.held_cr) {
        give_piece(r, &cr, 1, false);
        r.held_cr = false;
    }
    if (!ends && n > 0 && bytes[n - 1] == 0x0D) {
        r.held_cr = true;  // perhaps the CR of CR LF
        --n;
    }
    if (n > 0 || ends) give_piece(r, bytes, n, ends);
}

void begin_line(TaggedReader& r, std::uint8_t first) {
    ++r.line;
    r.in_line = true;
    r.held_cr = false;
    r.carried = 0;
    r.tag_cut = false;
    r.line_is_tag = first == '#';
    if (!r.line_is_tag) begin_plain_line(r);
}

void end_tag_line(TaggedReader& r, bool cut) {
    std::size_t n = r.carried;
    if (n > 0 && r.carry[n - 1] == 0x0D && !cut) --n;
    read_tag_line(r, r.carry, n, cut);
}

}  // namespace

void start_tagged_reader(TaggedReader& reader, const TaggedEvents& events) {
    reader.events = events;
    reader.at = ReadingAt::outside;
    reader.line = 0;
    reader.log_line = 0;
    reader.in_line = false;
    reader.line_is_tag = false;
    reader.held_cr = false;
    reader.next_keyword = 0;
    reader.carried = 0;
    reader.tag_cut = false;
}

namespace {

// Where no line is wanted (outside frames, or in a text nobody reads),
// the lines up to the next that begins with "#" change nothing but the
// counts: answers how many bytes of whole such lines begin `bytes`.
std::size_t plain_lines_skipped(TaggedReader& r, const std::uint8_t* bytes, std::size_t n) {
    const bool skippable = r.at == ReadingAt::outside || r.at == ReadingAt::passing_over ||
                           (r.at == ReadingAt::text && !r.events.line);
    if (!skippable || bytes[0] == '#') return 0;
    std::size_t end = n;  // where the first tag line begins, or the end
    for (const std::uint8_t* at = bytes + 1; at < bytes + n;) {
        const auto* hash = static_cast<const std::uint8_t*>(std::memchr(at, '#', static_cast<std::size_t>(bytes + n - at)));
        if (!hash) break;
        if (hash[-1] == 0x0A) {
            end = static_cast<std::size_t>(hash - bytes);
            break;
        }
        at = hash + 1;
    }
    // Whole lines only: a line the bytes cut off goes the usual way.
    while (end > 0 && bytes[end - 1] != 0x0A) --end;
    long long lines = 0;
    for (std::size_t i = 0; i < end; ++i) lines += bytes[i] == 0x0A;
    r.line += lines;
    r.log_line += lines;
    return end;
}

// Inside a text that is read, the usual lines: whole, and no tag lines.
// Each goes to `line` at once, its CR LF or LF removed, as read_plain_piece
// would give it; answers how many bytes such lines take at the start.
std::size_t whole_text_lines(TaggedReader& r, const std::uint8_t* bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n && bytes[done] != '#') {
        const std::uint8_t* line = bytes + done;
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(line, 0x0A, n - done));
        if (!lf) break;
        std::size_t length = static_cast<std::size_t>(lf - line);
        done += length + 1;
        if (length > 0 && line[length - 1] == 0x0D) --length;
        ++r.line;
        ++r.log_line;
        r.events.line(r.events.context, MessageLine::text, line, length, true);
    }
    return done;
}

}  // namespace

void read_tagged_bytes(TaggedReader& r, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        if (!r.in_line) {
            if (r.at == ReadingAt::text && r.events.line) {
                const std::size_t lines = whole_text_lines(r, bytes, n);
                bytes += lines;
                n -= lines;
                if (n == 0) return;
            }
            const std::size_t skipped = plain_lines_skipped(r, bytes, n);
            bytes += skipped;
            n -= skipped;
            if (n == 0) return;
            begin_line(r, bytes[0]);
        }
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(bytes, 0x0A, n));
        const std::size_t part = lf ? static_cast<std::size_t>(lf - bytes) : n;
        if (r.line_is_tag) {
            // Kept whole, up to the carry's size; the rest is cut off.
            const std::size_t room = kTaggedCarryBytes - r.carried;
            const std::size_t kept = part < room ? part : room;
            std::memcpy(r.carry + r.carried, bytes, kept);
            r.carried += kept;
            r.tag_cut = r.tag_cut || part > room;
            if (lf) end_tag_line(r, r.tag_cut);
        } else {
            read_plain_piece(r, bytes, part, lf != nullptr);
        }
        if (!lf) return;
        r.in_line = false;
        bytes += part + 1;
        n -= part + 1;
    }
}

void finish_tagged_reader(TaggedReader& r) {
    if (r.in_line) {
        if (r.line_is_tag) {
            end_tag_line(r, r.tag_cut);
        } else {
            if (r.held_cr) {
                read_plain_piece(r, nullptr, 0, false);
            }
            read_plain_piece(r, nullptr, 0, true);
        }
        r.in_line = false;
    }
    if (!line_is_passed_over(r)) {
        tell_broken(r, BrokenFrame::not_closed, r.message.line);
        end_frame(r, false);
    }
}

void cut_tagged_reader(TaggedReader& r) {
    if (!line_is_passed_over(r)) {
        tell_broken(r, BrokenFrame::opened_in_frame, r.line + 1);
        end_frame(r, false);
    }
    r.at = ReadingAt::outside;
}

}  // namespace talvern
