// Shift-JIS read into Unicode: the error rules, the table both ways, and
// every one- and two-byte code against iconv's CP932.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/cp932.h"
#include "base/cp932_table.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace {

using talvern::Cp932Character;
using talvern::read_cp932;

Cp932Character read_of(const std::string& bytes) {
    return read_cp932(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(Cp932, ReadsCharactersAndReplacesWhatIsNone) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t code_point;
        unsigned taken;
        unsigned columns;
    };
    const std::vector<Case> cases = {
        {"ASCII", "A", 'A', 1, 1},
        {"0x5C stays a backslash", "\x5C", 0x5C, 1, 1},
        {"0x80 as Windows reads it", "\x80", 0x80, 1, 1},
        {"half-width katakana", "\xA1", 0xFF61, 1, 1},
        {"hiragana", "\x82\xA0", 0x3042, 2, 2},                 // あ
        {"kanji", "\x88\x9F", 0x4E9C, 2, 2},                    // 亜
        {"full-width tilde", "\x81\x60", 0xFF5E, 2, 2},         // ～
        {"circled digit is ambiguous", "\x87\x40", 0x2460, 2, 1},  // ①
        {"Greek is ambiguous", "\x83\x9F", 0x0391, 2, 1},       // Α
        {"NEC-selected IBM extension", "\xED\x40", 0x7E8A, 2, 2},  // 纊
        {"IBM extension", "\xFA\x40", 0x2170, 2, 1},            // ⅰ
        {"user-defined area", "\xF0\x40", 0xE000, 2, 1},
        // One U+FFFD for each of these; `taken` tells what is read again.
        {"lead byte at the end", "\x81", 0xFFFD, 1, 1},
        {"ASCII trail byte is read again", "\x81\x20", 0xFFFD, 1, 1},
        {"DEL as trail byte is read again", "\x81\x7F", 0xFFFD, 1, 1},
        {"trail byte past the range", "\x81\xFD", 0xFFFD, 2, 1},
        {"lead byte with a CR after it", "\x82\x0D", 0xFFFD, 1, 1},
        {"a row without characters, ASCII trail", "\x85\x40", 0xFFFD, 1, 1},
        {"a row without characters, high trail", "\x85\x80", 0xFFFD, 2, 1},
        {"0xA0 begins no character", "\xA0", 0xFFFD, 1, 1},
        {"0xFD begins no character", "\xFD\x40", 0xFFFD, 1, 1},
        {"0xFF begins no character", "\xFF", 0xFFFD, 1, 1},
    };
    for (const Case& c : cases) {
        const Cp932Character got = read_of(c.bytes);
        EXPECT_EQ(got.code_point, c.code_point) << c.name;
        EXPECT_EQ(got.bytes, c.taken) << c.name;
        EXPECT_EQ(got.columns, c.columns) << c.name;
        EXPECT_EQ(got.replaced, c.code_point == 0xFFFD) << c.name;
    }
}

// Every code the table has, as the bytes of that code.
std::vector<std::string> every_code() {
    std::vector<std::string> codes;
    for (unsigned b = 0; b < 0x100; ++b) codes.push_back(std::string(1, static_cast<char>(b)));
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            codes.emplace_back(bytes, 2);
        }
    }
    return codes;
}

// The character the code reads as, taken whole, or -1.
long whole_character(const std::string& code) {
    const Cp932Character c = read_of(code);
    return c.bytes == code.size() && !c.replaced ? static_cast<long>(c.code_point) : -1;
}

TEST(Cp932, EveryCharacterReadIsWrittenBackAsACodeOfIt) {
    int read = 0;
    for (const std::string& code : every_code()) {
        const long cp = whole_character(code);
        if (cp < 0) continue;
        ++read;
        const int form = talvern::shift_jis_form(static_cast<unsigned>(cp));
        ASSERT_GE(form, 0) << std::hex << cp;
        const std::string written = form < 0x100 ? std::string(1, static_cast<char>(form))
                                                 : std::string{static_cast<char>(form >> 8), static_cast<char>(form)};
        EXPECT_EQ(whole_character(written), cp) << std::hex << cp;
        // A code written for its character is the code read.
        const unsigned code_value = code.size() == 1 ? static_cast<unsigned char>(code[0])
                                                     : static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1]);
        if (code_value < 0x80 || (code_value >= 0xA1 && code_value <= 0xDF)) {
            EXPECT_EQ(form, static_cast<int>(code_value));
        }
    }
    EXPECT_EQ(read, 128 + 9668);
}

#ifndef _WIN32
// iconv's reading of one code taken whole, or -1 for none.
long iconv_character(iconv_t cd, const std::string& code) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    for (std::size_t i = 0; i < code.size(); ++i) in[i] = code[i];
    char out[16];
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = code.size();
    std::size_t out_left = sizeof out;
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left) return -1;
    if (out_at - out != 4) return -1;
    const auto* u = reinterpret_cast<const unsigned char*>(out);
    return static_cast<long>(static_cast<unsigned long>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3]);
}

TEST(Cp932, EveryCodeReadsAsIconvReadsItButAt0x80) {
    const iconv_t cd = iconv_open("UTF-32BE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "this system's iconv has no CP932 (glibc's gconv modules)";
    int compared = 0;
    for (const std::string& code : every_code()) {
        const long ours = whole_character(code);
        const long theirs = iconv_character(cd, code);
        if (code == "\x80") {
            // The table reads 0x80 as Windows and the Encoding Standard do.
            EXPECT_EQ(ours, 0x80);
            EXPECT_EQ(theirs, -1);
            continue;
        }
        ASSERT_EQ(ours, theirs) << std::hex << static_cast<unsigned>(static_cast<unsigned char>(code[0])) << " "
                                << (code.size() > 1 ? static_cast<unsigned>(static_cast<unsigned char>(code[1])) : 0u);
        ++compared;
    }
    iconv_close(cd);
    EXPECT_EQ(compared, 256 + 124 * 256 - 1);
}
#endif

}  // namespace
