#include "header/keyword_lines.h"

#include <cstring>
#include <initializer_list>

#include "header/full_width.h"
#include "header/header_tests.h"

namespace talvern {

const char kForumCategory[] = "\x83\x74\x83\x48\x81\x5B\x83\x89\x83\x80";  // フォーラム
const char kRoomCategory[] = "\x89\xEF\x8B\x63\x8E\xBA";                  // 会議室
const char kNumberCategory[] = "\x94\xD4\x8D\x86";                        // 番号
const char kTitleCategory[] = "\x91\xE8";                                 // 題
const char kIdCategory[] = "\x82\x68\x82\x63";                            // ＩＤ
const char kHandleCategory[] = "\x83\x6E\x83\x93\x83\x68\x83\x8B";        // ハンドル
const char kDateCategory[] = "\x93\xFA\x95\x74";                          // 日付
const char kTimeCategory[] = "\x8E\x9E\x8A\xD4";                          // 時間
const char kCommentCategory[] = "\x83\x52\x83\x81\x83\x93\x83\x67";      // コメント

namespace {

constexpr std::size_t kTitleValueBytes = 40;
constexpr std::size_t kIdBytes = 8;
constexpr std::size_t kHandleBytes = 16;

// The most a title line, or keyword lines 1 to 6, or 7 to 9, can take:
// "#T", 1023 bytes, CR LF; names of 79 bytes (the forum's doubled), a
// 5-digit number, 40 bytes of title, an 8-byte ID, a 17-byte handle, each
// line with "#K" and its ending of at most 14 bytes.
constexpr std::size_t kTitleLineBound = 2 + kMaxLineBytes + 2;
constexpr std::size_t kHeaderKeywordsBound = std::size_t{6} * (2 + 14) + 2 * kMaxNameBytes + kMaxNameBytes + 10 + 40 + 8 + 17;
constexpr std::size_t kSecondKeywordsBound = 13 + (2 + 4 + 8) + (2 + 10 + 12);
static_assert(kTitleLineBound <= kMaxSpanBytes && kHeaderKeywordsBound <= kMaxSpanBytes, "spans too small");

// What ends a keyword line: "＠" (81 97), the category word, CR LF.
struct Ending {
    const char* bytes;
    std::size_t length;
};
#define TALVERN_ENDING(word) Ending{"\x81\x97" word "\r\n", sizeof("\x81\x97" word "\r\n") - 1}
constexpr Ending kForumEnding = TALVERN_ENDING("\x83\x74\x83\x48\x81\x5B\x83\x89\x83\x80");  // ＠フォーラム
constexpr Ending kRoomEnding = TALVERN_ENDING("\x89\xEF\x8B\x63\x8E\xBA");                  // ＠会議室
constexpr Ending kNumberEnding = TALVERN_ENDING("\x94\xD4\x8D\x86");                        // ＠番号
constexpr Ending kTitleEnding = TALVERN_ENDING("\x91\xE8");                                 // ＠題
constexpr Ending kIdEnding = TALVERN_ENDING("\x82\x68\x82\x63");                            // ＠ＩＤ
constexpr Ending kHandleEnding = TALVERN_ENDING("\x83\x6E\x83\x93\x83\x68\x83\x8B");        // ＠ハンドル
constexpr Ending kTimeEnding = TALVERN_ENDING("\x8E\x9E\x8A\xD4");                          // ＠時間
constexpr Ending kCommentEnding = TALVERN_ENDING("\x83\x52\x83\x81\x83\x93\x83\x67");      // ＠コメント
#undef TALVERN_ENDING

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
    put_full_width(span, value, length);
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
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (walk == 16) {  // the whole field: its last byte that is not a blank, 8 at a time
        std::uint64_t low, high;
        std::memcpy(&low, field, 8);
        std::memcpy(&high, field + 8, 8);
        low ^= 0x2020202020202020u;
        high ^= 0x2020202020202020u;
        walk = high ? 16 - static_cast<unsigned>(__builtin_clzll(high)) / 8
                    : low ? 8 - static_cast<unsigned>(__builtin_clzll(low)) / 8 : 0;
    }
#endif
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

void write_keyword_lines(const Line& header, const Settings& settings, const ConversionState& state,
                         LogWriter& writer) {
    const HeaderLayout& fields = header_fields(state.header_layout);
    const std::size_t title = fields.title_position;

    // The title line always ends its own line, also behind a header that
    // has no line end.
    if (settings.fixed_title) {
        write_option_line(writer, "#T", settings.fixed_title);
    } else {
        Span span = begin_span(writer, kTitleLineBound);
        put(span, "#T", 2);
        put_field(span, header, title, header.length);
        put_line_end(span);
        end_span(writer, span);
    }
    if (settings.f_text) write_option_line(writer, "#F", settings.f_text);

    Span span = begin_span(writer, kHeaderKeywordsBound);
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

void write_second_line_keywords(const Line& second, const Settings& settings, const ConversionState& state,
                                LogWriter& writer) {
    const std::uint8_t* s = second.text;  // bytes 7-14 hold "yy/mm/dd"
    Span span = begin_span(writer, kSecondKeywordsBound);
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
        const std::size_t width = header_fields(state.header_layout).number_length;
        put_full_width_keyword(span, second.text + 23, bytes_from(second, 23, width), kCommentEnding);
    }
    end_span(writer, span);
}

}  // namespace talvern
