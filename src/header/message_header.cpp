// The tests for message headers, deletion notices and dated second lines.
#include "header/message_header.h"

#include "base/byte_classes.h"

namespace talvern {

namespace {

constexpr HeaderLayout kLayouts[2] = {
    {3, 10, 20, 38},  // "123/456 ": ID 10-17, handle 20-35, title from 38
    {5, 12, 22, 39},  // "12345/67890 ": ID 12-19, handle 22-37, title from 39
};

bool digits_at(const Line& line, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i) {
        if (!is_digit(byte_at(line, i))) return false;
    }
    return true;
}

// " *発言者が削除しました*" (deleted by the poster)
constexpr std::uint8_t kDeletedByPoster[] = {0x20, 0x2A, 0x94, 0xAD, 0x8C, 0xBE, 0x8E, 0xD2,
                                             0x82, 0xAA, 0x8D, 0xED, 0x8F, 0x9C, 0x82, 0xB5,
                                             0x82, 0xDC, 0x82, 0xB5, 0x82, 0xBD, 0x2A};
// " *SYSOP が削除しました*" (deleted by the SYSOP)
constexpr std::uint8_t kDeletedBySysop[] = {0x20, 0x2A, 0x53, 0x59, 0x53, 0x4F, 0x50, 0x20,
                                            0x82, 0xAA, 0x8D, 0xED, 0x8F, 0x9C, 0x82, 0xB5,
                                            0x82, 0xDC, 0x82, 0xB5, 0x82, 0xBD, 0x2A};
// "発言者削除" (poster deletion)
constexpr std::uint8_t kPosterDeletion[] = {0x94, 0xAD, 0x8C, 0xBE, 0x8E, 0xD2, 0x8D, 0xED, 0x8F, 0x9C};
// "SYSOP 削除" (SYSOP deletion)
constexpr std::uint8_t kSysopDeletion[] = {0x53, 0x59, 0x53, 0x4F, 0x50, 0x20, 0x8D, 0xED, 0x8F, 0x9C};

struct Notice {
    const std::uint8_t* bytes;
    std::size_t length;
};

constexpr Notice kDeletionNotices[] = {
    {kDeletedByPoster, sizeof kDeletedByPoster},
    {kDeletedBySysop, sizeof kDeletedBySysop},
    {kPosterDeletion, sizeof kPosterDeletion},
    {kSysopDeletion, sizeof kSysopDeletion},
};

}  // namespace

const HeaderLayout& header_fields(int header_layout) { return kLayouts[header_layout == 4 ? 1 : 0]; }

int header_layout_of(const Line& line) {
    // "ddd/ddd " or "ddddd/ddddd ": 8 or 12 bytes at least.
    const std::uint8_t* s = line.text;
    if (line.length < 8 || !is_digit(s[0]) || !is_digit(s[1]) || !is_digit(s[2])) return 0;
    if (is_digit(s[3])) {
        if (line.length < 12 || !is_digit(s[4]) || s[5] != '/' || !digits_at(line, 6, 10) || s[11] != ' ') return 0;
        return 4;
    }
    if (s[3] != '/' || !is_digit(s[4]) || !is_digit(s[5]) || !is_digit(s[6]) || s[7] != ' ') return 0;
    return 3;
}

bool is_deleted_message(const Line& line, int header_layout) {
    const std::size_t title = header_fields(header_layout).title_position;
    for (const Notice& notice : kDeletionNotices) {
        if (has_bytes_at(line, title, notice.bytes, notice.length)) return true;
    }
    return false;
}

bool has_date_field(const Line& line) {
    if (line.length < 15) return false;
    const std::uint8_t* s = line.text;
    return is_digit(s[7]) && is_digit(s[8]) && s[9] == '/' && is_digit(s[10]) && is_digit(s[11]) && s[12] == '/' &&
           is_digit(s[13]) && is_digit(s[14]);
}

void add_message_header_starts(LineStarts& starts) { add_line_start(starts, '0', '9', '0', '9'); }

}  // namespace talvern
