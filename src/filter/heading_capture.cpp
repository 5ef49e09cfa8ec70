// Room and forum headings: which lines they are, and the names they give.
#include "filter/heading_capture.h"

#include <cstring>

#include "base/byte_classes.h"

namespace talvern {

namespace {

// "－会議室" (conference room heading)
constexpr std::uint8_t kRoomHeading[] = {0x81, 0x7C, 0x89, 0xEF, 0x8B, 0x63, 0x8E, 0xBA};
// "  発言数" (two blanks and "number of posts") closes a room name.
constexpr std::uint8_t kPostCount[] = {0x20, 0x20, 0x94, 0xAD, 0x8C, 0xBE, 0x90, 0x94};
constexpr std::uint8_t kMesOpener[] = {0x20, 0x20, 0x4D, 0x45, 0x53, 0x28};  // "  MES("
constexpr std::size_t kStampBytes = 11;  // " dd/xxxxx -"

// Where the names of a forum heading stand: the forum's bytes from behind
// the opening to `forum_end`, the room's from `room_start` to `room_end`.
struct ForumFields {
    std::size_t forum_end;
    std::size_t room_start;
    std::size_t room_end;
};

bool read_forum_heading(const Line& line, ForumFields& fields) {
    const std::size_t length = line.length;
    if (!has_bytes_at(line, 0, kForumHeadingOpening, sizeof kForumHeadingOpening)) return false;
    std::size_t i = sizeof kForumHeadingOpening;
    for (;; ++i) {
        const int b = byte_at(line, i);
        if (b == ' ') break;
        if (!is_digit(b) && !is_letter(b)) return false;  // also the line's end
    }
    if (!has_bytes_at(line, i, kMesOpener, sizeof kMesOpener)) return false;
    if (byte_at(line, i + 8) != ')' || byte_at(line, i + 9) != ':') return false;
    const std::size_t room = i + 10;
    if (length - room < kStampBytes) return false;
    const std::size_t stamp = length - kStampBytes;
    const std::uint8_t* s = line.text + stamp;
    if (s[0] != ' ' || !is_digit(s[1]) || !is_digit(s[2]) || s[3] != '/' || s[9] != ' ' || s[10] != '-') return false;
    fields = ForumFields{i, room, stamp};
    return true;
}

void set_name(Name& name, const std::uint8_t* bytes, std::size_t n) {
    if (n > kMaxNameBytes) n = kMaxNameBytes;  // bytes, not characters
    std::memcpy(name.bytes, bytes, n);
    name.bytes[n] = 0;
    name.length = n;
}

void capture_room_name(const Line& line, Name& room) {
    const std::uint8_t* text = line.text;
    std::size_t start = 0;
    while (start + 1 < line.length && !(text[start] == 0x20 && text[start + 1] == 0x20)) ++start;
    if (start + 1 >= line.length) return;
    start += 2;
    std::size_t end = start;
    while (end < line.length && !has_bytes_at(line, end, kPostCount, sizeof kPostCount)) ++end;
    set_name(room, text + start, end - start);
}

}  // namespace

bool is_room_heading(const Line& line) { return has_bytes_at(line, 0, kRoomHeading, sizeof kRoomHeading); }

bool is_forum_heading(const Line& line) {
    ForumFields fields;
    return read_forum_heading(line, fields);
}

void capture_heading(const Line& line, ConversionState& state) {
    ForumFields fields;
    if (is_room_heading(line)) {
        capture_room_name(line, state.room_name);
    } else if (read_forum_heading(line, fields)) {
        set_name(state.room_name, line.text + fields.room_start, fields.room_end - fields.room_start);
        set_name(state.forum_name, line.text + sizeof kForumHeadingOpening, fields.forum_end - sizeof kForumHeadingOpening);
    }
}

void add_heading_starts(LineStarts& starts) {
    add_line_start(starts, kRoomHeading[0], kRoomHeading[0], kRoomHeading[1], kRoomHeading[1]);
    add_line_start(starts, kForumHeadingOpening[0], kForumHeadingOpening[0], kForumHeadingOpening[1],
                   kForumHeadingOpening[1]);
}

}  // namespace talvern
