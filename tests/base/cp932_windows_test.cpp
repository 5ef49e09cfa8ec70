// The code page 932 table against Windows itself: WideCharToMultiByte with
// no best fit for every code point of the BMP, and MultiByteToWideChar
// with MB_ERR_INVALID_CHARS for every one- and two-byte code.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/cp932.h"
#include "support/jis_readings.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// The form of a JIS reading's mark as shift_jis_form answers it, or 0 when
// the code point is none of the eight.
int jis_reading_form(unsigned cp) {
    for (const talvern_test::JisReading& r : talvern_test::kJisReadings) {
        if (r.code_point != cp) continue;
        int form = 0;
        for (const char byte : r.shift_jis) form = form << 8 | static_cast<unsigned char>(byte);
        return form;
    }
    return 0;
}

TEST(Cp932Table, WritesAsWindowsButTheEightJisReadings) {
    int compared = 0;
    for (unsigned cp = 0x0001; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no characters
        const wchar_t wide = static_cast<wchar_t>(cp);
        char bytes[4] = {};
        BOOL defaulted = FALSE;
        const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr, &defaulted);
        const int windows = n <= 0 || defaulted ? -1
                            : n == 1          ? static_cast<unsigned char>(bytes[0])
                                              : static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
        const int ours = talvern::shift_jis_form(cp);
        if (const int reading = jis_reading_form(cp)) {
            EXPECT_EQ(ours, reading) << "U+" << std::hex << cp;
            continue;
        }
        ASSERT_EQ(ours, windows) << "U+" << std::hex << cp;
        ++compared;
    }
    EXPECT_EQ(compared, 0xFFFF - 0x800 - 8);
}

TEST(Cp932Table, ReadsAsWindowsEveryCode) {
    int compared = 0;
    for (unsigned code = 0x01; code <= 0xFCFF; ++code) {
        if (code >= 0x100 && code < 0x8100) continue;
        const bool two = code >= 0x100;
        const char bytes[2] = {static_cast<char>(two ? code >> 8 : code), static_cast<char>(code)};
        const int length = two ? 2 : 1;
        wchar_t wide[4] = {};
        const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, two ? bytes : bytes + 1, length, wide, 4);
        const long windows = n == 1 ? static_cast<long>(wide[0]) : -1;
        const talvern::Cp932Character c =
            talvern::read_cp932(reinterpret_cast<const std::uint8_t*>(two ? bytes : bytes + 1), static_cast<std::size_t>(length));
        const long ours = static_cast<int>(c.bytes) == length && !c.replaced ? static_cast<long>(c.code_point) : -1;
        if (code == 0xA0 || (code >= 0xFD && code <= 0xFF)) {
            // Code page 932's best-fit table has U+F8F0 to U+F8F3 here,
            // which a system may give; the table reads no character, as
            // iconv and the Encoding Standard do (wine rejects them too).
            const long best_fit = code == 0xA0 ? 0xF8F0 : 0xF8F1 + static_cast<long>(code - 0xFD);
            EXPECT_TRUE(windows == -1 || windows == best_fit) << std::hex << code;
            EXPECT_EQ(ours, -1) << std::hex << code;
            continue;
        }
        ASSERT_EQ(ours, windows) << std::hex << code;
        ++compared;
    }
    EXPECT_EQ(compared, 0xFF - 4 + 124 * 256);
}

}  // namespace
#endif
