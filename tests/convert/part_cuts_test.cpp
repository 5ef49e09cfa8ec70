// The cuts of a log laid out in cells: every part begins at the first cut
// in its cell, with the state there, and ends at the first cut behind the
// cell (or where the log ends); the parts cover the log once, whatever the
// cells' size and however the searches' reads fall on the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/part_cuts.h"

#include "support/frame_fixture.h"
#include "support/memory_streams.h"
#include "support/random_log.h"

namespace {

using namespace talvern_test;

bool same_state(const talvern::ConversionState& a, const talvern::ConversionState& b) {
    const auto same_name = [](const talvern::Name& x, const talvern::Name& y) {
        return x.length == y.length && std::memcmp(x.bytes, y.bytes, x.length) == 0;
    };
    return a.in_message == b.in_message && same_name(a.forum_name, b.forum_name) && same_name(a.room_name, b.room_name);
}

// Now and then a stretch with no heading, longer than a search's read.
std::string stretch(unsigned x) { return std::string((x >> 4) % 6 == 0 ? 70000 : 100, 's') + "\n"; }

TEST(LogCells, EveryPartBeginsAtTheFirstCutOfItsCell) {
    // Headings among what keeps one from being a cut: a header before it,
    // a lone CR, one too long to read whole, and stretches with none.
    const LogPieces pieces{
        {
            kFpcHeading,
            kFpcHeading,
            kFpcHeading,
            "- FMUSIC  MES(03):" "\x89\xB9\x8A\x79" " 96/05/12 -\r\n",  // 音楽
            "- FPC  MES(01): 12/34567 -\r",
            "- FPC  MES(01):" + std::string(1030, 'r') + " 12/34567 -\n",
            kHeader + kSecond + "body text\n",
            kHeader,
            "plain text line\r\n",
            "-\n",
        },
        1000, 90, "\r\n", std::string(3000, 'z') + "\n", stretch,
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::string log = random_log(seed, 300000, pieces);
        StringFile memory{&log};
        const talvern::FileSource file = file_source(memory);
        // Every cut in order, as the claims of one byte each find them.
        std::vector<talvern::Cut> cuts;
        std::vector<std::uint8_t> block(talvern::kPartReadBytes);
        talvern::Claims claims = talvern::make_claims(file, 1);
        while (talvern::parts_left(claims)) {
            const talvern::Claim c = talvern::claim_next(claims, block.data());
            if (c.end.found && c.end.at < file.end) cuts.push_back(c.end);
        }
        ASSERT_GT(cuts.size(), 50u);
        const auto first_from = [&](long long at) {
            return std::find_if(cuts.begin(), cuts.end(), [&](const talvern::Cut& c) { return c.at >= at; });
        };
        for (const std::size_t read : {talvern::kPartReadBytes / 4, std::size_t{32} * 1024}) {
            for (const std::size_t cell : {std::size_t{1000}, std::size_t{7777}, std::size_t{32} * 1024, std::size_t{100000}}) {
                talvern::FileCells cells = talvern::make_file_cells(file, cell);
                long long covered = 0;
                for (long long part = 0; part < cells.cells; ++part) {
                    const std::string where = "seed " + std::to_string(seed) + ", cell " + std::to_string(cell) +
                                              ", read " + std::to_string(read) + ", part " + std::to_string(part);
                    const talvern::Claim c = talvern::log_cell_part(cells, part, block.data(), read);
                    ASSERT_EQ(c.part, part);
                    ASSERT_EQ(c.end.error, 0) << where;
                    const long long from = talvern::cell_start(cells, part);
                    const long long to = talvern::cell_end(cells, part);
                    const auto own = first_from(from);
                    if (part > 0 && (own == cuts.end() || own->at >= to)) {
                        EXPECT_EQ(c.start, c.end.at) << where;  // empty
                        continue;
                    }
                    ASSERT_EQ(c.start, covered) << where;
                    if (part > 0) {
                        ASSERT_TRUE(same_state(c.state, own->state)) << where;
                    }
                    const auto end = first_from(to);
                    if (end == cuts.end()) {
                        ASSERT_TRUE(talvern::is_last_part(file, c)) << where;
                        covered = file.end;
                    } else {
                        ASSERT_EQ(c.end.at, end->at) << where;
                        ASSERT_TRUE(same_state(c.end.state, end->state)) << where;
                        covered = c.end.at;
                    }
                }
                EXPECT_EQ(covered, file.end) << "seed " << seed << ", cell " << cell;
            }
        }
    }
}

}  // namespace
