// The cuts of a tagged file: every part ends at the first "#S" line (LF
// or CR LF) that begins at least a part's size behind its start, however
// the search's reads fall on the lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tagged/tagged_cuts.h"

namespace {

long read_string_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    const auto& s = *static_cast<const std::string*>(context);
    if (offset >= static_cast<long long>(s.size())) return 0;
    const std::size_t take = std::min(n, s.size() - static_cast<std::size_t>(offset));
    std::memcpy(into, s.data() + offset, take);
    return static_cast<long>(take);
}

// Where a reader of the lines would cut: the starts of the whole "#S" lines.
bool is_cut(const std::string& s, std::size_t at) {
    if (at == 0 || s[at - 1] != '\n') return false;
    return s.compare(at, 3, "#S\n") == 0 || s.compare(at, 4, "#S\r\n") == 0;
}

TEST(TaggedCuts, EveryPartEndsAtTheFirstFrameStartBehindItsSize) {
    // "#S" lines with LF and CR LF, and lines that only look like one.
    const std::string text = "#S\r\n#W72\r\nbody\r\n#E\r\n#Sx\n x#S\n#S\nshort\n#S\r\n" + std::string(40, 'a') +
                             "\n#S\n#S\r\n\n#S\r#S\n#E\r\n#S";
    const talvern::FileSource file{read_string_at, const_cast<std::string*>(&text), 0, static_cast<long long>(text.size())};
    for (const std::size_t block : {std::size_t{5}, std::size_t{6}, std::size_t{9}, std::size_t{64}}) {
        for (std::size_t part = 1; part <= text.size(); ++part) {
            talvern::TaggedClaims claims = talvern::make_tagged_claims(file, part);
            std::vector<std::uint8_t> buffer(block);
            long long start = 0;
            for (long long number = 0; talvern::tagged_parts_left(claims); ++number) {
                const talvern::TaggedPart p = talvern::claim_tagged_part(claims, buffer.data(), block);
                ASSERT_EQ(p.part, number);
                ASSERT_EQ(p.start, start);
                std::size_t expected = static_cast<std::size_t>(start) + part;
                while (expected < text.size() && !is_cut(text, expected)) ++expected;
                if (expected > text.size()) expected = text.size();
                ASSERT_EQ(p.end, static_cast<long long>(expected)) << "part size " << part << ", block " << block;
                ASSERT_EQ(p.last, expected == text.size());
                start = p.end;
            }
            EXPECT_EQ(start, static_cast<long long>(text.size()));
        }
    }
}

}  // namespace
