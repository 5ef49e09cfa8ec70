// The "#T", "#F" and "#K" lines of a frame.
#include "header/keyword_lines.h"

#include <initializer_list>

#include "base/byte_classes.h"
#include "header/full_width.h"
#include "header/message_header.h"

namespace talvern {

namespace {

constexpr std::size_t kTitleValueBytes = 40;
constexpr std::size_t kIdBytes = 8;
constexpr std::size_t kHandleBytes = 16;  // a lead byte in the last place takes a 17th
constexpr std::size_t kNumberBytes = 5;   // layout 4's message and comment numbers
constexpr std::size_t kLongestEnding = 14;  // "＠" and the longest category word, CR LF

// The most a title line, or keyword lines 1 to 6, or 7 to 9, can take:
// "#T", a whole line, CR LF; names (the forum's in full width, doubled),
// the number in full width, the title, ID and handle, each line with "#K"
// and its ending. Lines 7 to 9: "#K", ESC, yyyymmdd, CR LF; "#K" hhmm and
// the ending; "#K", the comment number in full width and the ending.
constexpr std::size_t kTitleLineBound = 2 + kMaxLineBytes + 2;
constexpr std::size_t kHeaderKeywordsBound = std::size_t{6} * (2 + kLongestEnding) + 2 * kMaxNameBytes +
                                             kMaxNameBytes + 2 * kNumberBytes + kTitleValueBytes + kIdBytes +
                                             kHandleBytes + 1;
constexpr std::size_t kSecondKeywordsBound = (2 + 1 + 8 + 2) + (2 + 4 + kLongestEnding) + (2 + 2 * kNumberBytes + kLongestEnding);

// What ends a keyword line: "＠" (81 97), the category word, CR LF; made
// from the word itself.
struct Ending {
    char bytes[kLongestEnding];
    std::size_t length;
};

template <std::size_t N>
constexpr Ending ending_of(const char (&word)[N]) {
    static_assert(N - 1 + 4 <= kLongestEnding, "category word too long");
    Ending ending{};
    ending.bytes[0] = '\x81';
    ending.bytes[1] = '\x97';
    for (std::size_t i = 0; i + 1 < N; ++i) ending.bytes[2 + i] = word[i];
    ending.bytes[N + 1] = '\r';
    ending.bytes[N + 2] = '\n';
    ending.length = N + 3;
    return ending;
}

constexpr Ending kForumEnding = ending_of(kForumCategory);
constexpr Ending kRoomEnding = ending_of(kRoomCategory);
constexpr Ending kNumberEnding = ending_of(kNumberCategory);
constexpr Ending kTitleEnding = ending_of(kTitleCategory);
constexpr Ending kIdEnding = ending_of(kIdCategory);
constexpr Ending kHandleEnding = ending_of(kHandleCategory);
constexpr Ending kTimeEnding = ending_of(kTimeCategory);
constexpr Ending kCommentEnding = ending_of(kCommentCategory);

inline void start_keyword_line(Span& span) { put(span, "#K", 2); }

inline void end_keyword_line(Span& span, const Ending& ending) { put(span, ending.bytes, ending.length); }

// Answers how many of `wanted` bytes from `pos` the line's text holds.
inline std::size_t bytes_from(const Line& line, std::size_t pos, std::size_t wanted) {
    if (pos >= line.length) return 0;
    const std::size_t rest = line.length - pos;
    return rest < wanted ? rest : wanted;
}

// Puts up to `wanted` bytes of the line from `pos`, as many as it holds.
// A line's text holds no LF, so its bytes go out as they are.
inline void put_field(Span& span, const Line& line, std::size_t pos, std::size_t wanted) {
    const std::size_t n = bytes_from(line, pos, wanted);
    if (n) put(span, line.text + pos, n);
}

inline void put_plain_keyword(Span& span, const Line& line, std::size_t pos, std::size_t wanted,
                              const Ending& ending) {
    start_keyword_line(span);
    put_field(span, line, pos, wanted);
    end_keyword_line(span, ending);
}

inline void put_full_width_keyword(Span& span, const std::uint8_t* value, std::size_t length, const Ending& ending) {
    start_keyword_line(span);
    write_full_width(span, value, length);
    end_keyword_line(span, ending);
}

// The handle keyword line from the `length` field bytes at `field`: the
// field walked character by character, trailing blanks (20) and full-width
// blanks (81 40) dropped. `available` bytes of the line exist from `field`
// on: a lead byte in the last place takes the 17th with it.
void write_handle_keyword(const std::uint8_t* field, std::size_t length, std::size_t available, Span& span) {
    start_keyword_line(span);
    // The walk past the last byte that is not a blank passes only blanks,
    // which change nothing: stop it there.
    std::size_t walk = length < available ? length : available;
    while (walk > 0 && field[walk - 1] == 0x20) --walk;
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < walk) {
        const std::uint8_t byte = field[i];
        if (is_lead_byte(byte) && i + 1 < available) {
            if (byte != 0x81 || field[i + 1] != 0x40) end = i + 2;  // not "　"
            i += 2;
        } else {
            if (byte != 0x20) end = i + 1;
            i += 1;
        }
    }
    put(span, field, end);
    end_keyword_line(span, kHandleEnding);
}

// A text from the command line: its LFs go out as CR LF too.
void write_option_line(LogWriter& writer, const char* tag, const char* text) {
    write_raw(writer, tag, 2);
    write_text(writer, text);
    write_line_end(writer);
}

}  // namespace

void write_keyword_lines(const Line& header, int header_layout, const Settings& settings,
                         const ConversionState& state, LogWriter& writer) {
    const HeaderLayout& fields = header_fields(header_layout);
    const std::size_t title = fields.title_position;

    // The title line always ends its own line, also behind a header that
    // has no line end.
    if (settings.fixed_title) {
        write_option_line(writer, "#T", settings.fixed_title);
    } else {
        Span span = begin_span<kTitleLineBound>(writer);
        put(span, "#T", 2);
        put_field(span, header, title, header.length);
        put_line_end(span);
        end_span(writer, span);
    }
    if (settings.f_text) write_option_line(writer, "#F", settings.f_text);

    Span span = begin_span<kHeaderKeywordsBound>(writer);
    if (state.forum_name.length && !is_category_disabled(settings, kForumCategory))
        put_full_width_keyword(span, state.forum_name.bytes, state.forum_name.length, kForumEnding);
    if (state.room_name.length && !is_category_disabled(settings, kRoomCategory)) {
        start_keyword_line(span);
        put(span, state.room_name.bytes, state.room_name.length);
        end_keyword_line(span, kRoomEnding);
    }
    if (!is_category_disabled(settings, kNumberCategory))
        put_full_width_keyword(span, header.text, fields.number_length, kNumberEnding);
    if (!is_category_disabled(settings, kTitleCategory))
        put_plain_keyword(span, header, title, kTitleValueBytes, kTitleEnding);
    if (!is_category_disabled(settings, kIdCategory))
        put_plain_keyword(span, header, fields.id_position, kIdBytes, kIdEnding);
    if (!is_category_disabled(settings, kHandleCategory)) {
        const std::size_t handle = fields.handle_position;
        const std::size_t available = bytes_from(header, handle, kHandleBytes + 1);
        write_handle_keyword(available ? header.text + handle : header.text, kHandleBytes, available, span);
    }
    end_span(writer, span);
}

void write_extra_keyword_lines(const Settings& settings, LogWriter& writer) {
    for (int i = 0; i < settings.extra_keyword_count; ++i) write_option_line(writer, "#K", settings.extra_keywords[i]);
}

void write_second_line_keywords(const Line& second, int header_layout, const Settings& settings, LogWriter& writer) {
    const std::uint8_t* s = second.text;  // bytes 7-14 hold "yy/mm/dd"
    Span span = begin_span<kSecondKeywordsBound>(writer);
    if (!is_category_disabled(settings, kDateCategory)) {
        // "#K", ESC, the century, yymmdd. Two-digit years 69-99 are 19xx,
        // 00-68 are 20xx.
        const bool nineteen = (s[7] - '0') * 10 + (s[8] - '0') >= 69;
        const std::uint8_t date[13] = {'#', 'K', 0x1B, std::uint8_t(nineteen ? '1' : '2'),
                                       std::uint8_t(nineteen ? '9' : '0'), s[7], s[8], s[10], s[11], s[13], s[14],
                                       '\r', '\n'};
        put(span, date, sizeof date);
    }
    if (!is_category_disabled(settings, kTimeCategory)) {
        start_keyword_line(span);
        if (second.length > 20) {  // hh at 16-17, mm at 19-20
            const std::uint8_t time[4] = {s[16], s[17], s[19], s[20]};
            put(span, time, sizeof time);
        } else {
            for (const std::size_t pos : {16, 17, 19, 20}) {
                if (pos < second.length) *span.at++ = s[pos];
            }
        }
        end_keyword_line(span, kTimeEnding);
    }
    if (is_digit(byte_at(second, 23)) && !is_category_disabled(settings, kCommentCategory)) {
        const std::size_t width = header_fields(header_layout).number_length;
        put_full_width_keyword(span, second.text + 23, bytes_from(second, 23, width), kCommentEnding);
    }
    end_span(writer, span);
}

}  // namespace talvern
