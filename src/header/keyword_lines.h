// The "#T", "#F" and "#K" lines of a message frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/conversion_state.h"
#include "base/line.h"
#include "base/settings.h"
#include "io/log_writer.h"

namespace talvern {

// The category words that end keyword lines and that -D names.
inline constexpr char kForumCategory[] = "\x83\x74\x83\x48\x81\x5B\x83\x89\x83\x80";  // フォーラム
inline constexpr char kRoomCategory[] = "\x89\xEF\x8B\x63\x8E\xBA";                  // 会議室
inline constexpr char kNumberCategory[] = "\x94\xD4\x8D\x86";                        // 番号
inline constexpr char kTitleCategory[] = "\x91\xE8";                                 // 題
inline constexpr char kIdCategory[] = "\x82\x68\x82\x63";                            // ＩＤ
inline constexpr char kHandleCategory[] = "\x83\x6E\x83\x93\x83\x68\x83\x8B";        // ハンドル
inline constexpr char kDateCategory[] = "\x93\xFA\x95\x74";                          // 日付
inline constexpr char kTimeCategory[] = "\x8E\x9E\x8A\xD4";                          // 時間
inline constexpr char kCommentCategory[] = "\x83\x52\x83\x81\x83\x93\x83\x67";      // コメント
// The nine, in the order of the keyword lines.
inline constexpr const char* kCategoryWords[] = {kForumCategory, kRoomCategory, kNumberCategory,
                                                 kTitleCategory,  kIdCategory,   kHandleCategory,
                                                 kDateCategory,   kTimeCategory, kCommentCategory};

// Writes the title line, the "#F" line and the forum, room, number, title,
// ID and handle keyword lines of a message header of layout 3 or 4.
void write_keyword_lines(const Line& header, int header_layout, const Settings& settings,
                         const ConversionState& state, LogWriter& writer);

// Writes one "#K" line for each -K text, in order.
void write_extra_keyword_lines(const Settings& settings, LogWriter& writer);

// Writes the date, time and comment keyword lines of a dated second header
// line behind a header of layout 3 or 4.
void write_second_line_keywords(const Line& second, int header_layout, const Settings& settings, LogWriter& writer);


}  // namespace talvern
