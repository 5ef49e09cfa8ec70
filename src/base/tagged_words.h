// The tagged format's own words: the nine category words that end keyword
// lines (and that -D names), and the full-width forms of printable ASCII in
// which the keyword lines give numbers and names. Written by the conversion,
// read by the tagged reader and the exports.
#pragma once

#include <cstdint>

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

// One entry for each byte from 0x20 to 0x7E, lead byte in the high 8 bits.
// Not all are the Unicode full-width forms: 0x5C is the yen sign, 0x7E the macron, 0x60 and the two
// quotes are the curly quotation marks.
inline constexpr std::uint16_t kFullWidthTable[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,  //  !"#$%&' 　！”＃＄％＆’
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,  // ()*+,-./ （）＊＋，－．／
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,  // 01234567 ０１２３４５６７
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,  // 89:;<=>? ８９：；＜＝＞？
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,  // @ABCDEFG ＠ＡＢＣＤＥＦＧ
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,  // HIJKLMNO ＨＩＪＫＬＭＮＯ
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,  // PQRSTUVW ＰＱＲＳＴＵＶＷ
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151,  // XYZ[\]^_ ＸＹＺ［￥］＾＿
    0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,  // `abcdefg ‘ａｂｃｄｅｆｇ
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,  // hijklmno ｈｉｊｋｌｍｎｏ
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,  // pqrstuvw ｐｑｒｓｔｕｖｗ
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,  // xyz{|}~ ｘｙｚ｛｜｝￣
};

// Answers the full-width code of a printable ASCII byte; any other byte has
// no full-width form and is answered as its own value.
inline constexpr std::uint16_t to_full_width(std::uint8_t byte) {
    const unsigned index = static_cast<unsigned>(byte) - 0x20u;
    return index < 95 ? kFullWidthTable[index] : byte;
}

// The other way: for each trail byte of the rows 81 and 82, the ASCII
// byte written so, or 0.
struct AsciiForms {
    std::uint8_t row81[256];
    std::uint8_t row82[256];
    constexpr AsciiForms() : row81(), row82() {
        for (unsigned i = 0; i < 95; ++i) {
            const unsigned code = kFullWidthTable[i];
            (code >> 8 == 0x81 ? row81 : row82)[code & 0xFF] = static_cast<std::uint8_t>(0x20 + i);
        }
    }
};
inline constexpr AsciiForms kAsciiForms;

// Answers the printable ASCII byte whose full-width form is the two-byte
// code `lead` `trail`, or -1 when it is none.
inline int from_full_width(std::uint8_t lead, std::uint8_t trail) {
    const std::uint8_t ascii = lead == 0x81 ? kAsciiForms.row81[trail] : lead == 0x82 ? kAsciiForms.row82[trail] : 0;
    return ascii ? ascii : -1;
}

}  // namespace talvern
