// The cuts of a log laid out in cells: every part begins at the first cut
// in its cell, with the state there, and ends at the first cut behind the
// cell (or where the log ends); the parts cover the log once, whatever the
// cells' size, however the searches' reads fall on the lines, and in
// whichever order the parts' readers find their cuts and leave them to
// one another.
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

// The file's reads, counted.
struct CountedFile {
    talvern::FileSource file;
    long long bytes = 0;
};

long counted_read(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    auto& counted = *static_cast<CountedFile*>(context);
    const long got = counted.file.read_at(counted.file.context, into, n, offset);
    if (got > 0) counted.bytes += got;
    return got;
}

// The order in which the parts are opened (their starts found) and read
// (their ends found on the way).
enum class Order {
    each_alone,    // no part leaves a cut to another
    one_by_one,    // open a part, read it, then the next
    opened_ahead,  // a part read once the parts up to kSlots - 1 behind it are opened (as far
                   // ahead as the pool lets parts start)
};

struct Found {
    long long start;
    talvern::ConversionState state;
    long long end;  // where its reading ended
    bool empty;
    bool last;
};

// Reads part `part` through its byte source to its end, `read` at a time.
void read_through(talvern::LogPart& part, std::vector<std::uint8_t>& block, std::size_t read, Found& found) {
    long long at = part.source.position;
    for (;;) {
        const long got = talvern::read_log_part_bytes(&part, block.data(), read);
        ASSERT_GE(got, 0);
        if (got == 0) break;
        at += got;
    }
    ASSERT_TRUE(part.end_known);
    found.end = at;
    found.last = talvern::is_last_part(part);
    ASSERT_TRUE(found.last || talvern::read_to_its_cut(part));
}

std::vector<Found> parts_in(const talvern::FileCells& cells, Order order, std::size_t read, CountedFile& counted,
                            long long& read_for_ends) {
    std::vector<std::uint8_t> block(talvern::kPartReadBytes);
    static talvern::CutNotes notes;
    talvern::clear_cut_notes(notes);
    std::vector<talvern::LogPart> parts;
    std::vector<Found> found;
    const auto open = [&](long long p) {
        if (order == Order::each_alone) talvern::clear_cut_notes(notes);
        parts.push_back(p == 0 ? talvern::first_log_part(cells, notes, block.data(), read)
                               : talvern::open_log_part(cells, notes, p, block.data(), read));
        const talvern::LogPart& part = parts.back();
        found.push_back(Found{part.start, part.state, part.start, talvern::log_part_empty(part), false});
    };
    const auto read_part = [&](long long p) {
        talvern::LogPart& part = parts[static_cast<std::size_t>(p)];
        if (order == Order::each_alone) talvern::clear_cut_notes(notes);
        if (found[static_cast<std::size_t>(p)].empty) return;
        const long long before = counted.bytes;
        read_through(part, block, read, found[static_cast<std::size_t>(p)]);
        read_for_ends += counted.bytes - before - (found[static_cast<std::size_t>(p)].end - part.start);
    };
    read_for_ends = 0;
    const long long ahead = order == Order::opened_ahead ? talvern::kSlots - 1 : 0;
    for (long long p = 0; p < cells.cells + ahead; ++p) {
        if (p < cells.cells) open(p);
        if (p >= ahead) read_part(p - ahead);
    }
    return found;
}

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
        CountedFile counted{file_source(memory)};
        const talvern::FileSource file{counted_read, &counted, counted.file.start, counted.file.end};
        // Every cut in order, each found from the byte behind the one before.
        std::vector<talvern::Cut> cuts;
        std::vector<std::uint8_t> block(talvern::kPartReadBytes);
        for (long long from = file.start;;) {
            const talvern::Cut c = talvern::first_cut_from(file, from, block.data(), block.size());
            ASSERT_EQ(c.error, 0);
            if (!c.found) break;
            cuts.push_back(c);
            from = c.at + 1;
        }
        ASSERT_GT(cuts.size(), 50u);
        const auto first_from = [&](long long at) {
            return std::find_if(cuts.begin(), cuts.end(), [&](const talvern::Cut& c) { return c.at >= at; });
        };
        for (const std::size_t read : {talvern::kPartReadBytes / 4, std::size_t{32} * 1024}) {
            for (const std::size_t cell : {std::size_t{1000}, std::size_t{7777}, std::size_t{32} * 1024, std::size_t{100000}}) {
                const talvern::FileCells cells = talvern::make_file_cells(file, cell);
                for (const Order order : {Order::each_alone, Order::one_by_one, Order::opened_ahead}) {
                    long long read_for_ends = 0;
                    const std::vector<Found> found = parts_in(cells, order, read, counted, read_for_ends);
                    long long covered = 0;
                    for (long long part = 0; part < cells.cells; ++part) {
                        const std::string where = "seed " + std::to_string(seed) + ", cell " + std::to_string(cell) +
                                                  ", read " + std::to_string(read) + ", order " +
                                                  std::to_string(static_cast<int>(order)) + ", part " + std::to_string(part);
                        const Found& f = found[static_cast<std::size_t>(part)];
                        const long long from = talvern::cell_start(cells, part);
                        const long long to = talvern::cell_end(cells, part);
                        const auto own = first_from(from);
                        if (part > 0 && (own == cuts.end() || own->at >= to)) {
                            EXPECT_TRUE(f.empty) << where;
                            continue;
                        }
                        ASSERT_FALSE(f.empty) << where;
                        ASSERT_EQ(f.start, covered) << where;
                        if (part > 0) {
                            ASSERT_TRUE(same_state(f.state, own->state)) << where;
                        }
                        const auto end = first_from(to);
                        if (end == cuts.end()) {
                            ASSERT_TRUE(f.last) << where;
                            ASSERT_EQ(f.end, file.end) << where;
                        } else {
                            ASSERT_EQ(f.end, end->at) << where;
                        }
                        covered = f.end;
                    }
                    EXPECT_EQ(covered, file.end) << "seed " << seed << ", cell " << cell;
                    // Every part opened ahead left its start for the part
                    // before: the ends are found without a byte read for them
                    // (where no stretch without a cut spans more cells than
                    // are opened ahead; with cells of 1000 bytes one does).
                    if (order == Order::opened_ahead && cell > 1000) {
                        EXPECT_EQ(read_for_ends, 0) << "seed " << seed << ", cell " << cell << ", read " << read;
                    }
                }
            }
        }
    }
}

}  // namespace
