// The full-width forms of printable ASCII.
#include "header/full_width.h"

namespace talvern {

namespace {

// One entry for each byte from 0x20 to 0x7E, lead byte in the high 8 bits.
// Not all are the Unicode full-width forms: 0x5C is the yen sign, 0x7E the macron, 0x60 and the two
// quotes are the curly quotation marks.
constexpr std::uint16_t kFullWidthTable[95] = {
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
constexpr std::uint16_t to_full_width(std::uint8_t byte) {
    const unsigned index = static_cast<unsigned>(byte) - 0x20u;
    return index < 95 ? kFullWidthTable[index] : byte;
}

// What each byte value puts out, for writing without a branch: its output
// bytes in the low 16 bits (first byte lowest), their count above them.
// Bytes without a full-width form go out as themselves; LF as CR LF.
struct OutputForms {
    std::uint32_t of[256];
    constexpr OutputForms() : of() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned code = to_full_width(static_cast<std::uint8_t>(byte));
            of[byte] = code > 0xFF ? (code >> 8 | (code & 0xFFu) << 8 | 2u << 16) : (byte | 1u << 16);
        }
        of[0x0A] = 0x0Du | 0x0Au << 8 | 2u << 16;
    }
};
constexpr OutputForms kOutputForms;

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
constexpr AsciiForms kAsciiForms;

}  // namespace

int from_full_width(std::uint8_t lead, std::uint8_t trail) {
    const std::uint8_t ascii = lead == 0x81 ? kAsciiForms.row81[trail] : lead == 0x82 ? kAsciiForms.row82[trail] : 0;
    return ascii ? ascii : -1;
}

void write_full_width(Span& span, const std::uint8_t* field, std::size_t count) {
    // Two bytes are stored for every byte, and the place moves on by as
    // many as it puts out: a span has room for two per byte.
    std::uint8_t* out = span.at;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t form = kOutputForms.of[field[i]];
        out[0] = static_cast<std::uint8_t>(form);
        out[1] = static_cast<std::uint8_t>(form >> 8);
        out += form >> 16;
    }
    span.at = out;
}

}  // namespace talvern
