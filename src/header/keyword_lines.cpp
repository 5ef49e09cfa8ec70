#include "header/keyword_lines.h"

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
constexpr std::uint8_t kEscape = 0x1B;  // opens the date value

// "＠" (0x81 0x97), the category word and the line end.
void end_keyword_line(LogWriter& writer, const char* category) {
    write_text(writer, "\x81\x97");
    write_text(writer, category);
    write_byte(writer, '\n');
}

// Answers how many of `wanted` bytes from `pos` the line's text holds.
std::size_t bytes_from(const Line& line, std::size_t pos, std::size_t wanted) {
    if (pos >= line.length) return 0;
    const std::size_t rest = line.length - pos;
    return rest < wanted ? rest : wanted;
}

// Writes up to `wanted` bytes of the line from `pos`, as many as it holds.
void write_field(LogWriter& writer, const Line& line, std::size_t pos, std::size_t wanted) {
    const std::size_t n = bytes_from(line, pos, wanted);
    if (n) write_bytes(writer, line.text + pos, n);
}

void write_plain_keyword(LogWriter& writer, const Line& line, std::size_t pos, std::size_t wanted,
                         const char* category) {
    write_text(writer, "#K");
    write_field(writer, line, pos, wanted);
    end_keyword_line(writer, category);
}

void write_full_width_keyword(LogWriter& writer, const std::uint8_t* value, std::size_t length,
                              const char* category) {
    write_text(writer, "#K");
    write_full_width(writer, value, length);
    end_keyword_line(writer, category);
}

}  // namespace

void write_handle_keyword(const std::uint8_t* field, std::size_t length, std::size_t available, LogWriter& writer) {
    write_text(writer, "#K");
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < length && i < available) {
        if (is_lead_byte(field[i]) && i + 1 < available) {
            if (!(field[i] == 0x81 && field[i + 1] == 0x40)) end = i + 2;  // not "　"
            i += 2;
        } else {
            if (field[i] != 0x20) end = i + 1;
            i += 1;
        }
    }
    write_bytes(writer, field, end);
    end_keyword_line(writer, kHandleCategory);
}

void write_keyword_lines(const Line& header, const Settings& settings, const ConversionState& state,
                         LogWriter& writer) {
    const HeaderLayout& fields = header_fields(state.header_layout);
    const std::size_t title = fields.title_position;

    // The title line always ends its own line, also behind a header that
    // has no line end.
    write_text(writer, "#T");
    if (settings.fixed_title) {
        write_text(writer, settings.fixed_title);
    } else {
        write_field(writer, header, title, header.length);
    }
    write_byte(writer, '\n');

    if (settings.f_text) {
        write_text(writer, "#F");
        write_text(writer, settings.f_text);
        write_byte(writer, '\n');
    }
    if (state.forum_name.length && !is_category_disabled(settings, kForumCategory))
        write_full_width_keyword(writer, state.forum_name.bytes, state.forum_name.length, kForumCategory);
    if (state.room_name.length && !is_category_disabled(settings, kRoomCategory)) {
        write_text(writer, "#K");
        write_bytes(writer, state.room_name.bytes, state.room_name.length);
        end_keyword_line(writer, kRoomCategory);
    }
    if (!is_category_disabled(settings, kNumberCategory))
        write_full_width_keyword(writer, header.text, fields.number_length, kNumberCategory);
    if (!is_category_disabled(settings, kTitleCategory))
        write_plain_keyword(writer, header, title, kTitleValueBytes, kTitleCategory);
    if (!is_category_disabled(settings, kIdCategory))
        write_plain_keyword(writer, header, fields.id_position, kIdBytes, kIdCategory);
    if (!is_category_disabled(settings, kHandleCategory)) {
        const std::size_t handle = fields.handle_position;
        const std::size_t available = bytes_from(header, handle, kHandleBytes + 1);
        write_handle_keyword(available ? header.text + handle : header.text, kHandleBytes, available, writer);
    }
}

void write_second_line_keywords(const Line& second, const Settings& settings, const ConversionState& state,
                                LogWriter& writer) {
    const std::uint8_t* s = second.text;  // bytes 7-14 hold "yy/mm/dd"
    if (!is_category_disabled(settings, kDateCategory)) {
        // Two-digit years 69-99 are 19xx, 00-68 are 20xx.
        const int year = (s[7] - '0') * 10 + (s[8] - '0');
        const char* century = year >= 69 ? "19" : "20";
        const std::uint8_t date[6] = {s[7], s[8], s[10], s[11], s[13], s[14]};
        write_text(writer, "#K");
        write_byte(writer, kEscape);
        write_text(writer, century);
        write_bytes(writer, date, sizeof date);
        write_byte(writer, '\n');
    }
    if (!is_category_disabled(settings, kTimeCategory)) {
        write_text(writer, "#K");
        for (const std::size_t pos : {16, 17, 19, 20}) {  // hh at 16-17, mm at 19-20
            if (pos < second.length) write_byte(writer, second.text[pos]);
        }
        end_keyword_line(writer, kTimeCategory);
    }
    if (is_digit(byte_at(second, 23)) && !is_category_disabled(settings, kCommentCategory)) {
        const std::size_t width = header_fields(state.header_layout).number_length;
        write_full_width_keyword(writer, second.text + 23, bytes_from(second, 23, width), kCommentCategory);
    }
}

}  // namespace talvern
