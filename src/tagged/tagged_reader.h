// A tagged message file read back into messages: the frames found by their
// tag lines alone, the tag values kept, the text handed on as it comes.
// Knows nothing of the log's own lines: only that no line of a log begins
// with "#" in the tagged file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"

namespace talvern {

// The most kept of one tag line's value; the conversion's own values are
// never longer (they come from lines of at most 1023 bytes).
inline constexpr std::size_t kTagValueBytes = 1024;
// The -K lines a message carries: as many as the conversion writes.
inline constexpr int kMaxExtraKeywords = kMaxOptionList;

struct TagValue {
    std::uint8_t bytes[kTagValueBytes];
    std::size_t length;
    bool present;
    bool cut;  // the line was longer: `bytes` holds its start
};

// The keyword lines by category, in the order the frame has them.
enum Keyword { kForum, kRoom, kNumber, kTitle, kId, kHandle, kDate, kTime, kComment, kKeywordCount };

struct TaggedMessage {
    long long line;      // the line of its "#S", from 1
    long long log_line;  // the line of its header in the log the file was made of
    TagValue width;      // "#W"
    TagValue title;      // "#T"
    TagValue f_text;     // "#F"
    TagValue keywords[kKeywordCount];
    TagValue extras[kMaxExtraKeywords];  // the -K lines, in order
    int extra_count;
    int extras_dropped;  // -K lines past the 28th, not kept
};

// What a line of a message is.
enum class MessageLine { header, second_header, text };

// How a frame is broken, each at a line.
enum class BrokenFrame {
    tag_line_in_text,   // a "#" line inside a frame after the text began
    not_closed,         // a frame without "#E" at the end of the file (its "#S")
    tag_line_outside,   // a tag line outside any frame
    opened_in_frame,    // a "#S" inside a frame
};

// What the reader tells, in file order. `begin` comes when the frame's tag
// lines are read (before its first other line); `line` for each piece of a
// header or text line, its CR LF or LF removed, `ends` on its last piece;
// `end` when the frame is closed, broken or cut off by the file's end
// (`closed` only for its "#E"). A broken frame is told first, then ended.
// Without `line` (null) the lines of a text are not looked at.
struct TaggedEvents {
    void* context;
    void (*begin)(void* context, const TaggedMessage& message);
    void (*line)(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends);
    void (*end)(void* context, const TaggedMessage& message, bool closed);
    void (*broken)(void* context, BrokenFrame how, long long line);
};

enum class ReadingAt : std::uint8_t { outside, tag_lines, header, second_header, text, passing_over };

inline constexpr std::size_t kTaggedCarryBytes = 4096;

struct TaggedReader {
    TaggedEvents events;
    ReadingAt at;
    long long line;      // lines begun so far
    long long log_line;  // of them, lines that are no tag lines
    bool in_line;        // a line has begun and its LF not yet come
    bool line_is_tag;    // the line begun is a tag line (kept whole in `carry`)
    bool held_cr;        // the last byte given of the line was a CR, held back
    bool tag_cut;        // the tag line begun is longer than `carry`
    int next_keyword;    // the first keyword category still to come
    std::size_t carried;
    std::uint8_t carry[kTaggedCarryBytes];  // a line's start, across the bytes fed
    TaggedMessage message;
};

void start_tagged_reader(TaggedReader& reader, const TaggedEvents& events);

// Reads the next bytes of the file.
void read_tagged_bytes(TaggedReader& reader, const std::uint8_t* bytes, std::size_t n);

// The file ends: a last line without LF is a line, and an open frame is
// not closed.
void finish_tagged_reader(TaggedReader& reader);

// The bytes read end with a whole line, and a "#S" line comes next, which
// another reader reads (the file read in parts): a frame open here is
// broken by it, as it would be, and ended. The reader is then where a
// reader starting at that "#S" is, but for its counts.
void cut_tagged_reader(TaggedReader& reader);

}  // namespace talvern
