// The "#T", "#F" and "#K" lines of a message frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/conversion_state.h"
#include "driver/line.h"
#include "driver/log_writer.h"
#include "driver/options.h"

namespace talvern {

// The category words that end keyword lines and that -D names.
extern const char kForumCategory[];    // "フォーラム"
extern const char kRoomCategory[];     // "会議室"
extern const char kNumberCategory[];   // "番号"
extern const char kTitleCategory[];    // "題"
extern const char kIdCategory[];       // "ＩＤ"
extern const char kHandleCategory[];   // "ハンドル"
extern const char kDateCategory[];     // "日付"
extern const char kTimeCategory[];     // "時間"
extern const char kCommentCategory[];  // "コメント"

// Answers whether a byte opens a two-byte Shift-JIS character.
// 0x80-0x9F and 0xE0-0xFF are the one range 0xA0-0xDF once bit 5 is flipped.
inline bool is_lead_byte(std::uint8_t byte) { return static_cast<std::uint8_t>((byte ^ 0x20) - 0xA0) < 0x40; }

// Writes the title line, the "#F" line and the forum, room, number, title,
// ID and handle keyword lines of a message header.
void write_keyword_lines(const Line& header, const Settings& settings, const ConversionState& state,
                         LogWriter& writer);

// Writes the date, time and comment keyword lines of a dated second header
// line.
void write_second_line_keywords(const Line& second, const Settings& settings, const ConversionState& state,
                                LogWriter& writer);


}  // namespace talvern
