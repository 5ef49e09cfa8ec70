// Shift-JIS texts that the tests build lines and expected output from,
// spelled out byte for byte.
#pragma once

#include <string>

#include "base/byte_classes.h"
#include "base/utf8.h"
#include "run/option_text.h"

namespace talvern_test {

const std::string kAtForum = "\x81\x97\x83\x74\x83\x48\x81\x5B\x83\x89\x83\x80";  // ＠フォーラム
const std::string kAtRoom = "\x81\x97\x89\xEF\x8B\x63\x8E\xBA";                    // ＠会議室
const std::string kAtNumber = "\x81\x97\x94\xD4\x8D\x86";                          // ＠番号
const std::string kAtTitle = "\x81\x97\x91\xE8";                                   // ＠題
const std::string kAtId = "\x81\x97\x82\x68\x82\x63";                              // ＠ＩＤ
const std::string kAtHandle = "\x81\x97\x83\x6E\x83\x93\x83\x68\x83\x8B";          // ＠ハンドル
const std::string kAtTime = "\x81\x97\x8E\x9E\x8A\xD4";                            // ＠時間
const std::string kAtComment = "\x81\x97\x83\x52\x83\x81\x83\x93\x83\x67";         // ＠コメント

// The category words alone, as -D takes them.
const std::string kForumWord = kAtForum.substr(2);
const std::string kRoomWord = kAtRoom.substr(2);
const std::string kNumberWord = kAtNumber.substr(2);
const std::string kTitleWord = kAtTitle.substr(2);
const std::string kIdWord = kAtId.substr(2);
const std::string kHandleWord = kAtHandle.substr(2);
const std::string kDateWord = "\x93\xFA\x95\x74";  // 日付
const std::string kTimeWord = kAtTime.substr(2);
const std::string kCommentWord = kAtComment.substr(2);

const std::string kYamada = "\x82\xE2\x82\xDC\x82\xBE";                 // やまだ
const std::string kKonnichiwa = "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD";  // こんにちは
const std::string kIdeographicSpace = "\x81\x40";                      // 　
const std::string kPostCount = "\x94\xAD\x8C\xBE\x90\x94";             // 発言数
const std::string kRoomHeading = "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA";   // －会議室
const std::string kConference = "\x93\x64\x8E\x71\x89\xEF\x8B\x63";    // 電子会議
const std::string kDownloadEnd =                                       // －ダウンロード終了－
    "\x81\x7C\x83\x5F\x83\x45\x83\x93\x83\x8D\x81\x5B\x83\x68\x8F\x49\x97\xB9\x81\x7C";
const std::string kPrompt = "\x81\x84";  // ＞

// The four deletion notices.
const std::string kDeletedByPoster =  // " *発言者が削除しました*"
    " *\x94\xAD\x8C\xBE\x8E\xD2\x82\xAA\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD*";
const std::string kDeletedBySysop =  // " *SYSOP が削除しました*"
    " *SYSOP \x82\xAA\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD*";
const std::string kPosterDeletion = "\x94\xAD\x8C\xBE\x8E\xD2\x8D\xED\x8F\x9C";  // 発言者削除
const std::string kSysopDeletion = "SYSOP \x8D\xED\x8F\x9C";                    // SYSOP 削除

// Full-width digits ０ to ９ for a string of ASCII digits.
inline std::string full_width_digits(const std::string& digits) {
    std::string out;
    for (const char d : digits) {
        out += '\x82';
        out += static_cast<char>(0x4F + (d - '0'));
    }
    return out;
}

// A Shift-JIS text in UTF-8, as a log re-encoded years ago is.
inline std::string in_utf8(const std::string& shift_jis) {
    std::string utf8(3 * shift_jis.size() + 1, '\0');
    utf8.resize(talvern::user_text_of_shift_jis(shift_jis.c_str(), talvern::TextForm::utf8, &utf8[0]));
    return utf8;
}

// A Shift-JIS text in UTF-16, little- or big-endian, with a byte-order mark
// or without, as Notepad saves "Unicode".
inline std::string in_utf16(const std::string& shift_jis, bool big_endian, bool mark) {
    const std::string utf8 = in_utf8(shift_jis);
    std::string out;
    const auto put = [&](unsigned unit) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    };
    if (mark) put(0xFEFF);
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        const talvern::Utf8Character c = talvern::utf8_character(p + i, utf8.size() - i);
        put(c.length ? c.code_point : 0xFFFD);  // all of code page 932 is in the BMP
        i += c.length ? c.length : 1;
    }
    return out;
}

// A Shift-JIS text in EUC-JP: JIS X 0208 rows by the rule that maps the
// one onto the other, half-width katakana behind 8E.
inline std::string in_euc_jp(const std::string& shift_jis) {
    std::string out;
    for (std::size_t i = 0; i < shift_jis.size(); ++i) {
        const auto b = static_cast<unsigned char>(shift_jis[i]);
        if (b >= 0xA1 && b <= 0xDF) {
            out += '\x8E';
            out += static_cast<char>(b);
            continue;
        }
        if (!talvern::is_lead_byte(b) || i + 1 == shift_jis.size()) {
            out += static_cast<char>(b);
            continue;
        }
        unsigned trail = static_cast<unsigned char>(shift_jis[++i]);
        unsigned row = 2 * (b <= 0x9F ? b - 0x71 : b - 0xB1) + 1;
        if (trail > 0x7F) --trail;
        if (trail >= 0x9E) {
            trail -= 0x7D;
            ++row;
        } else {
            trail -= 0x1F;
        }
        out += static_cast<char>(row | 0x80);
        out += static_cast<char>(trail | 0x80);
    }
    return out;
}

}  // namespace talvern_test
