// The frames counted in a tagged output however its writes are cut: an
// opening split between writes, at the output's start, and lines that
// only look like one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "batch/frame_count.h"

namespace {

// "#S" lines among lines with "S" and "#" where they open nothing.
const std::string kTagged =
    "#S\r\n#W ABC01234\r\n#T SJIS\r\n#E\r\n"
    " #S\r\n#SS\r\n#S \r\nS#S\r\n#S\n"
    "#S\r\n#S\r\n"
    "SS\r\nS\r\n#K S\r\n#E\r\n"
    "#S\r\n";

// The newline put in front lets an opening at the very start match the same pattern as one behind
// another line. The search resumes one byte past each hit, not past the whole match, because the
// line feed that ends one opening is also the one that begins the next: "#S\r\n#S\r\n" counts 2.
long long openings_in(const std::string& text) {
    const std::string all = "\n" + text;
    long long n = 0;
    for (std::size_t at = all.find("\n#S\r\n"); at != std::string::npos; at = all.find("\n#S\r\n", at + 1)) ++n;
    return n;
}

long collect(void* context, const std::uint8_t* bytes, std::size_t n) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
    return 0;
}

// One counter takes all three writes, so what it has seen of a line must carry over from call to
// call. The cuts must be in order and within the text, or the unsigned lengths wrap round.
long long count_in_writes(const std::string& text, std::size_t first_cut, std::size_t second_cut, std::string& passed) {
    talvern::FrameCounter counter = talvern::make_frame_counter(talvern::ByteSink{collect, &passed});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    talvern::count_frames(&counter, bytes, first_cut);
    talvern::count_frames(&counter, bytes + first_cut, second_cut - first_cut);
    talvern::count_frames(&counter, bytes + second_cut, text.size() - second_cut);
    return counter.frames;
}

}  // namespace

TEST(FrameCount, EveryCutIntoThreeWrites) {
    const long long expected = openings_in(kTagged);
    // Pins the reference search itself: one opening at the start, two in a row, one at the end.
    ASSERT_EQ(expected, 4);
    // With j starting at i, equal cuts give an empty middle write, and cuts at 0 or at the end
    // give empty outer ones.
    for (std::size_t i = 0; i <= kTagged.size(); ++i) {
        for (std::size_t j = i; j <= kTagged.size(); ++j) {
            std::string passed;
            ASSERT_EQ(count_in_writes(kTagged, i, j, passed), expected) << "cut at " << i << " and " << j;
            ASSERT_EQ(passed, kTagged);
        }
    }
}

TEST(FrameCount, ByteByByte) {
    std::string passed;
    talvern::FrameCounter counter = talvern::make_frame_counter(talvern::ByteSink{collect, &passed});
    // Spreads the four bytes of an opening over four calls, which three writes cannot do.
    for (const char c : kTagged) {
        const auto byte = static_cast<std::uint8_t>(c);
        talvern::count_frames(&counter, &byte, 1);
    }
    EXPECT_EQ(counter.frames, openings_in(kTagged));
    EXPECT_EQ(passed, kTagged);
}
