// The Shift-JIS table against Windows itself: WideCharToMultiByte with code
// page 932 and no best fit, for every code point of the BMP.
#include <gtest/gtest.h>

#include <cstdint>

#include "cli/option_text.h"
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
        if (const int reading = jis_reading_form(cp)) {
            EXPECT_EQ(ours, reading) << "U+" << std::hex << cp;
            continue;
        }
        ASSERT_EQ(ours, windows) << "U+" << std::hex << cp;
        ++compared;
    }
    EXPECT_EQ(compared, 0xFFFF - 0x800 - 8);
}

}  // namespace
#endif
