// Every build of the scan the processor has, against the scalar build,
// which reads one byte and one line at a time as the rule does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/plain_scan.h"
#include "support/random_log.h"

namespace {

using talvern::kNoLine;
using talvern::PlainStop;
using talvern::ScanBuild;
using talvern::ScanKind;

struct Named {
    ScanKind kind;
    const char* name;
};
constexpr Named kBuilds[] = {{ScanKind::portable, "portable"}, {ScanKind::sse2, "sse2"}, {ScanKind::avx2, "avx2"},
                             {ScanKind::neon, "neon"}};

// A table of openings of the scan's own, with a rule's kinds: a range of
// first bytes, a two-byte character, one first byte with every second.
const talvern::LineStarts& test_starts() {
    static const talvern::LineStarts starts = [] {
        talvern::LineStarts s{};
        talvern::add_line_start(s, '0', '9', '0', '9');
        talvern::add_line_start(s, 0x81, 0x81, 0x84, 0x84);  // "＞"
        talvern::add_line_start(s, '-', '-', ' ', ' ');
        talvern::add_line_start(s, '#', '#', 0x00, 0xFF);
        return s;
    }();
    return starts;
}

// Line ends of every kind, Ctrl-Z, openings, and lines near the 1023-byte
// limit, pieced together at random.
std::string scan_input(unsigned seed, std::size_t size) {
    static const talvern_test::LogPieces pieces{
        {"\r\n", "\r\n", "\n", "\r", "\r\r\n", "\x1a", "12", "#", "- ", "\x81\x84", "\x82\xA0", std::string(1, '\0'), "x"},
        3, 70, "\r\n", "\n\n",
        [](unsigned x) { return std::string(930 + (x >> 12) % 120, 'L') + "\r\n"; },
    };
    return talvern_test::random_log(seed, size, pieces);
}

std::string shown(const PlainStop& s) {
    return "plain " + std::to_string(s.plain) + ", next " + (s.next_end == kNoLine ? "none" : std::to_string(s.next_end));
}

// A build's answer is the reference's, or stops sooner, before a whole line
// (plain, or the one behind the plain lines) that the scan may leave to the
// line path.
void expect_within(const PlainStop& got, const PlainStop& want, const std::uint8_t* p, std::size_t n) {
    if (got.plain == want.plain && got.next_end == want.next_end) return;
    ASSERT_LE(got.plain, want.plain) << shown(got) << " / reference " << shown(want);
    ASSERT_TRUE(got.plain == 0 || p[got.plain - 1] == 0x0A) << shown(got) << ": not behind an LF";
    ASSERT_EQ(got.next_end, kNoLine) << shown(got) << " / reference " << shown(want);
    std::size_t lf = got.plain;
    while (p[lf] != 0x0A) ++lf;  // the reference reached the line's LF
    EXPECT_TRUE(lf + 65 >= n || lf - got.plain > 960) << shown(got) << " / reference " << shown(want);
}

TEST(PlainScan, EveryBuildAgreesWithTheScalarReading) {
    const ScanBuild& reference = *talvern::scan_build(ScanKind::scalar);
    const talvern::LineStarts& starts = test_starts();
    int builds = 0;
    for (const Named& build : kBuilds) {
        const ScanBuild* scan = talvern::scan_build(build.kind);
        if (!scan) continue;
        ++builds;
        SCOPED_TRACE(build.name);
        for (unsigned seed = 1; seed <= 400; ++seed) {
            const std::string input = scan_input(seed, 40 + seed * 9);
            for (const std::size_t start : {0u, 1u, 7u, 33u}) {
                if (start >= input.size()) continue;
                const auto* p = reinterpret_cast<const std::uint8_t*>(input.data()) + start;
                const std::size_t n = input.size() - start;
                SCOPED_TRACE("seed " + std::to_string(seed) + ", from " + std::to_string(start));
                const PlainStop want = reference.measure(p, n, starts);
                const PlainStop got = scan->measure(p, n, starts);
                expect_within(got, want, p, n);
                // The copy answers what the measure does and writes the plain
                // bytes, nothing past n.
                std::vector<std::uint8_t> out(n + 64, 0xEE);
                const PlainStop copied = scan->copy(p, n, out.data(), starts);
                ASSERT_EQ(shown(copied), shown(got));
                ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(copied.plain)),
                          std::string(input, start, copied.plain));
                ASSERT_EQ(std::string(out.begin() + static_cast<long>(n), out.end()), std::string(64, '\xEE'));
                for (const std::size_t length : {n, n < 1023 ? n : 1023, n < 70 ? n : 70, n < 9 ? n : 9}) {
                    ASSERT_EQ(scan->find_line_break(p, length), reference.find_line_break(p, length)) << "length " << length;
                }
            }
        }
    }
    EXPECT_GE(builds, 1);
}

// The reference reads the rule: plain lines up to the first that ends in
// an LF alone, and the one behind them that only its opening stops.
TEST(PlainScan, ScalarReadingOfTheRule) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t plain;
        std::size_t next_end;
    };
    const std::string long_text(1022, 'x');
    const std::vector<Case> cases = {
        {"CR LF lines, then an opening", "ab\r\ncd\r\n12\r\nef\r\n", 8, 11},
        {"an LF alone ends the run with it", "ab\r\ncd\nef\r\n", 7, kNoLine},
        {"a lone CR", "ab\r\nc\rd\r\nef\r\n", 4, kNoLine},
        {"a Ctrl-Z", "ab\r\ncd\x1a\r\nef\r\n", 4, kNoLine},
        {"no LF yet", "ab\r\ncd", 4, kNoLine},
        {"a CR at the very end", "ab\r\ncd\r", 4, kNoLine},
        {"1022 bytes are whole", long_text + "\r\n12\r\n", 1024, 1027},
        {"1023 come in pieces", long_text + "x\r\nab\r\n", 0, kNoLine},
        {"an opening first", "- heading\r\n", 0, 10},
        {"an empty line at the very end", "ab\r\n\n", 4, kNoLine},
        {"nothing", "", 0, kNoLine},
    };
    const ScanBuild& reference = *talvern::scan_build(ScanKind::scalar);
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.input.data());
        EXPECT_EQ(shown(reference.measure(p, c.input.size(), test_starts())), shown(PlainStop{c.plain, c.next_end})) << c.name;
    }
    EXPECT_EQ(reference.find_line_break(reinterpret_cast<const std::uint8_t*>("ab\x1a\n"), 4), 2u);
    EXPECT_EQ(reference.find_line_break(reinterpret_cast<const std::uint8_t*>("abc"), 3), 3u);
}

}  // namespace
