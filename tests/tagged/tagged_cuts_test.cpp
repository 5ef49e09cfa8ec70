// The cuts of a tagged file: every part begins at the first "#S" line (LF
// or CR LF) that begins in its cell and ends where the next one that is
// not empty begins, however the search's reads fall on the lines; the
// parts cover the file once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tagged/tagged_cuts.h"

#include "support/memory_streams.h"

namespace {

// Where a reader of the lines would cut: the starts of the whole "#S" lines.
bool is_cut(const std::string& s, std::size_t at) {
    if (at == 0 || s[at - 1] != '\n') return false;
    return s.compare(at, 3, "#S\n") == 0 || s.compare(at, 4, "#S\r\n") == 0;
}

TEST(TaggedCuts, EveryPartBeginsAtTheFirstFrameStartOfItsCell) {
    // "#S" lines with LF and CR LF, and lines that only look like one.
    const std::string text = "#S\r\n#W72\r\nbody\r\n#E\r\n#Sx\n x#S\n#S\nshort\n#S\r\n" + std::string(40, 'a') +
                             "\n#S\n#S\r\n\n#S\r#S\n#E\r\n#S";
    talvern_test::StringFile memory{&text};
    const talvern::FileSource file = talvern_test::file_source(memory);
    for (const std::size_t block : {std::size_t{5}, std::size_t{6}, std::size_t{9}, std::size_t{64}}) {
        for (std::size_t part = 1; part <= text.size() + 1; ++part) {
            // Where each cell's part begins (-1: it is empty), and so where each ends.
            std::vector<long long> begins;
            for (std::size_t cell = 0; cell * part < text.size(); ++cell) {
                long long at = cell == 0 ? 0 : -1;
                for (std::size_t i = cell * part; at < 0 && i < std::min(text.size(), (cell + 1) * part); ++i) {
                    if (is_cut(text, i)) at = static_cast<long long>(i);
                }
                begins.push_back(at);
            }
            const talvern::FileCells claims = talvern::make_file_cells(file, part);
            ASSERT_EQ(claims.cells, static_cast<long long>(begins.size()));
            std::vector<std::uint8_t> buffer(block);
            long long covered = 0;
            for (long long number = 0; number < claims.cells; ++number) {
                const talvern::TaggedRange r = talvern::find_tagged_range(claims, number, buffer.data(), block);
                EXPECT_EQ(r.error, 0);
                const std::string where = "part size " + std::to_string(part) + ", block " + std::to_string(block) +
                                          ", part " + std::to_string(number);
                if (begins[static_cast<std::size_t>(number)] < 0) {
                    EXPECT_EQ(r.start, r.end) << where;  // empty
                    continue;
                }
                long long end = static_cast<long long>(text.size());
                for (std::size_t next = static_cast<std::size_t>(number) + 1; next < begins.size(); ++next) {
                    if (begins[next] >= 0) {
                        end = begins[next];
                        break;
                    }
                }
                ASSERT_EQ(r.start, covered) << where;
                ASSERT_EQ(r.end, end) << where;
                covered = r.end;
            }
            EXPECT_EQ(covered, static_cast<long long>(text.size()));
        }
    }
}

}  // namespace
