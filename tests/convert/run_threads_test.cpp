// How many threads a run uses: the one rule, as a table.
#include <gtest/gtest.h>

#include "convert/part_cuts.h"
#include "convert/run_threads.h"

namespace {

using namespace talvern;

TEST(RunThreads, FromTheProcessorsTheQuotaTheOutputAndTheSize) {
    constexpr long long kBig = 256ll << 20;
    constexpr long long kOnePart = static_cast<long long>(kPartBytes);
    struct Case {
        ThreadFacts facts;
        ThreadPlan plan;
    };
    const Case cases[] = {
        // One processor, by affinity, by what others leave, or by a quota.
        {{1, 1, 0, true, kBig, kPartBytes, 3}, {1, false, false, 0, 1}},
        {{8, 1, 0, true, kBig, kPartBytes, 3}, {1, false, false, 0, 1}},
        {{8, 8, 1000, true, kBig, kPartBytes, 3}, {1, false, false, 0, 1}},
        {{8, 8, 500, false, kBig, kPartBytes, 3}, {1, false, false, 0, 1}},
        // A quota is rounded up: 1.5 processors are two threads' worth.
        {{8, 8, 1500, false, kBig, kPartBytes, 3}, {2, false, true, 2, 2}},
        {{8, 8, 2000, true, kBig, kPartBytes, 3}, {2, true, true, 2, 1}},
        {{2, 8, 0, true, kBig, kPartBytes, 3}, {2, true, true, 2, 1}},
        // The least of the three counts.
        {{8, 3, 6000, false, kBig, kPartBytes, 3}, {3, false, true, 3, 3}},
        {{4, 8, 3000, true, kBig, kPartBytes, 3}, {3, true, true, 3, 2}},
        // Many processors: kMaxPartWorkers convert, two beside the writer.
        {{64, 64, 0, false, kBig, kPartBytes, 3}, {64, false, true, 3, 3}},
        {{64, 64, 0, true, kBig, kPartBytes, 3}, {64, true, true, 3, 2}},
        // Fewer storages at hand than processors.
        {{8, 8, 0, true, kBig, kPartBytes, 1}, {8, true, true, 1, 1}},
        {{8, 8, 0, false, kBig, kPartBytes, 0}, {8, false, false, 0, 1}},
        // One part or none, or no file: a stream, with a writer thread
        // where the output costs copying.
        {{8, 8, 0, true, kOnePart, kPartBytes, 3}, {8, true, false, 0, 1}},
        {{8, 8, 0, true, kOnePart + 1, kPartBytes, 3}, {8, true, true, 3, 2}},
        {{8, 8, 0, true, -1, kPartBytes, 3}, {8, true, false, 0, 1}},
        {{8, 8, 0, false, -1, kPartBytes, 3}, {8, false, false, 0, 1}},
    };
    for (const Case& c : cases) {
        const ThreadPlan plan = plan_threads(c.facts);
        const ThreadFacts& f = c.facts;
        const std::string at = std::to_string(f.usable) + " usable, " + std::to_string(f.free) + " free, quota " +
                               std::to_string(f.quota_millis) + ", " + std::to_string(f.input_bytes) + " bytes" +
                               (f.output_costs_copying ? ", to a file" : "");
        EXPECT_EQ(plan.processors, c.plan.processors) << at;
        EXPECT_EQ(plan.writer_thread, c.plan.writer_thread) << at;
        EXPECT_EQ(plan.parts, c.plan.parts) << at;
        EXPECT_EQ(plan.storages, c.plan.storages) << at;
        EXPECT_EQ(plan.converting, c.plan.converting) << at;
    }
}

}  // namespace
