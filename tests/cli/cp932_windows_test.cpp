// The Shift-JIS table against Windows itself: WideCharToMultiByte with code
// page 932 and no best fit, for every code point of the BMP.
#include <gtest/gtest.h>

#include <cstdint>

#include "cli/option_text.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// The eight marks the table writes in their JIS reading, where Windows has
// only a best fit.
bool is_jis_reading(unsigned cp) {
    for (const unsigned mark : {0x00A5u, 0x203Eu, 0x301Cu, 0x2016u, 0x2212u, 0x00A2u, 0x00A3u, 0x00ACu}) {
        if (cp == mark) return true;
    }
    return false;
}

TEST(Cp932Table, AgreesWithWindowsButOnTheEightJisReadings) {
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
        if (is_jis_reading(cp)) {
            EXPECT_NE(ours, -1) << std::hex << cp;
            continue;
        }
        ASSERT_EQ(ours, windows) << "U+" << std::hex << cp;
        ++compared;
    }
    EXPECT_EQ(compared, 0xFFFF - 0x800 - 8);
}

}  // namespace
#endif
