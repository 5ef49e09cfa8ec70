// The table of openings that the rules hand to the scan.
#include <gtest/gtest.h>

#include "scan/line_starts.h"

namespace {

using talvern::add_line_start;
using talvern::LineStarts;
using talvern::may_be_special;

TEST(LineStarts, FlagsExactlyTheOpeningsAdded) {
    LineStarts starts{};
    add_line_start(starts, '0', '9', '0', '9');
    add_line_start(starts, 0x81, 0x81, 0x7C, 0x7C);
    add_line_start(starts, 0x81, 0x81, 0x84, 0x84);
    add_line_start(starts, '-', '-', ' ', ' ');
    int flagged = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const bool expected = (a >= '0' && a <= '9' && b >= '0' && b <= '9') || (a == 0x81 && (b == 0x7C || b == 0x84)) ||
                                  (a == '-' && b == ' ');
            ASSERT_EQ(may_be_special(starts, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)), expected)
                << a << " " << b;
            flagged += expected;
        }
    }
    EXPECT_EQ(flagged, 100 + 2 + 1);
}

// Past eight groups the last takes every further opening: more lines go
// the line-by-line path, none that a rule opens is passed over.
TEST(LineStarts, MoreGroupsThanBitsStayConservative) {
    LineStarts starts{};
    for (int k = 0; k < 12; ++k) add_line_start(starts, static_cast<std::uint8_t>('A' + k), static_cast<std::uint8_t>('A' + k), static_cast<std::uint8_t>('a' + k), static_cast<std::uint8_t>('a' + k));
    for (int k = 0; k < 12; ++k) {
        EXPECT_TRUE(may_be_special(starts, static_cast<std::uint8_t>('A' + k), static_cast<std::uint8_t>('a' + k))) << k;
    }
    EXPECT_FALSE(may_be_special(starts, 'A', 'b'));
    EXPECT_FALSE(may_be_special(starts, 'x', 'a'));
}

}  // namespace
