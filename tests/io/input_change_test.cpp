// A log in a file that changes while it is read: cut, cut and made whole
// again, written over (its modification time put back or not), given a
// hole, chmod-ed or linked, at every read of it, on the stream path and in
// parts. Each run either says so with status 1, or gives the log's
// conversion as it stood, with status 0: never status 0 with other bytes.
// Growth alone is no change.
#include <gtest/gtest.h>

#include <string>

#include "io/input_change.h"
#include "support/bytes.h"
#include "support/file_run.h"
#include "support/harness.h"
#include "support/program_fixture.h"

namespace {

using talvern::FileState;
using talvern::InputChange;
using talvern::judge_input;
using namespace talvern_test;

TEST(InputChange, Rule) {
    const FileState start{1000, 50, 7, 3, 9, 60, 4};
    struct Case {
        const char* what;
        FileState end;
        long long met_end_at;
        InputChange change;
        long long size;
    };
    const Case cases[] = {
        {"as it stood", start, -1, InputChange::none, 0},
        {"a chmod or a new link: the change time moved", {1000, 50, 7, 3, 9, 61, 0}, -1, InputChange::rewritten, 0},
        {"written over, the modification time put back", {1000, 50, 7, 3, 9, 60, 5}, -1, InputChange::rewritten, 0},
        {"grown", {1500, 51, 0, 3, 9, 61, 0}, -1, InputChange::none, 0},
        {"grown, the time as it was", {1500, 50, 7, 3, 9, 61, 0}, -1, InputChange::none, 0},
        {"shorter", {400, 51, 0, 3, 9, 61, 0}, -1, InputChange::cut, 400},
        {"shorter and met sooner", {400, 51, 0, 3, 9, 61, 0}, 700, InputChange::cut, 400},
        {"emptied", {0, 51, 0, 3, 9, 61, 0}, -1, InputChange::cut, 0},
        {"met its end sooner, whole again now", {1000, 52, 0, 3, 9, 62, 0}, 600, InputChange::cut, 600},
        {"met its end sooner, grown since", {1200, 52, 0, 3, 9, 62, 0}, 600, InputChange::cut, 600},
        {"written over: the seconds moved", {1000, 51, 7, 3, 9, 61, 0}, -1, InputChange::rewritten, 0},
        {"written over: the nanoseconds moved", {1000, 50, 8, 3, 9, 60, 5}, -1, InputChange::rewritten, 0},
        {"the time set back", {1000, 49, 7, 3, 9, 61, 0}, -1, InputChange::rewritten, 0},
        {"another file", {1000, 50, 7, 3, 10, 60, 4}, -1, InputChange::rewritten, 0},
    };
    for (const Case& c : cases) {
        const talvern::InputVerdict verdict = judge_input(start, c.end, c.met_end_at);
        EXPECT_EQ(verdict.change, c.change) << c.what;
        if (c.change == InputChange::cut) {
            EXPECT_EQ(verdict.size, c.size) << c.what;
        }
    }
}

#ifndef _WIN32

const std::string kChanged = "TALVERN: the log changed while it was read: ";

std::string moving_log() {
    const std::string example = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    std::string log;
    while (log.size() < 40000) log += example;
    return log;
}

struct Path {
    const char* name;
    std::size_t part_bytes;
    int workers;
    bool writer_thread;
};

const Path kPaths[] = {
    {"stream", 0, 3, false},
    {"stream, writer thread", 0, 3, true},
    {"parts, one worker", 4096, 1, false},
    {"parts, three workers, writer thread", 4096, 3, true},
};

struct Kind {
    Change change;
    std::size_t offset;
    std::size_t length;
};

TEST(InputChange, AtEveryRead) {
    const std::string log = moving_log();
    const std::string whole = convert(log);
    const Kind kinds[] = {
        {Change::none, 0, 0},           {Change::append, 0, 5000},           {Change::chmod, 0, 0},
        {Change::hard_link, 0, 0},      {Change::cut, 0, 0},                 {Change::cut, log.size() / 2, 0},
        {Change::cut, log.size() - 1, 0}, {Change::cut_restore, log.size() / 3, 0},
        {Change::cut_restore_unseen, log.size() / 3, 0}, {Change::overwrite, 100, 50},
        {Change::overwrite, log.size() - 300, 300}, {Change::overwrite_unseen, 100, 50},
        {Change::punch_hole, 8192, 8192},
    };
    for (const Path& path : kPaths) {
        int seen_cuts = 0;  // runs in which a read met a cut undone later
        FileRun how{Change::none, 0, 0, 0, path.part_bytes, path.workers, path.writer_thread};
        const FileOutcome plain = run_on_file(log, {}, how);
        ASSERT_EQ(plain.status, 0) << path.name;
        ASSERT_TRUE(same_bytes(plain.out, whole)) << path.name;
        ASSERT_GT(plain.reads, 3u) << path.name;
        for (const Kind& kind : kinds) {
            for (std::size_t at = 0; at < plain.reads; ++at) {
                how.change = kind.change;
                how.at_read = at;
                how.offset = kind.offset;
                how.length = kind.length;
                const FileOutcome got = run_on_file(log, {}, how);
                const std::string where = std::string(path.name) + ", change " +
                                          std::to_string(static_cast<int>(kind.change)) + " at " +
                                          std::to_string(kind.offset) + ", read " + std::to_string(at);
                if (!got.done) {
                    ASSERT_EQ(kind.change, Change::punch_hole) << where;
                    break;  // no holes in this file system
                }
                if (!got.made && kind.change != Change::none) {
                    ASSERT_GT(path.workers, 1) << where << ": one thread's reads are always the same";
                    continue;  // this run read fewer times
                }
                switch (kind.change) {
                    case Change::none:
                    case Change::append:
                        ASSERT_EQ(got.status, 0) << where;
                        ASSERT_EQ(got.err, "") << where;
                        ASSERT_TRUE(same_bytes(got.out, whole)) << where;
                        break;
                    case Change::cut:
                        ASSERT_EQ(got.status, 1) << where;
                        ASSERT_EQ(got.err, kChanged + "cut to " + std::to_string(kind.offset) + " bytes\r\n") << where;
                        break;
                    case Change::cut_restore:
                    case Change::cut_restore_unseen: {
                        // A read that met the cut says so; otherwise the times
                        // tell (the change time also where the modification
                        // time was put back).
                        const std::string cut = kChanged + "cut to ";
                        if (got.err.compare(0, cut.size(), cut) == 0) {
                            ASSERT_EQ(got.status, 1) << where;
                            ASSERT_GE(std::stoull(got.err.substr(cut.size())), kind.offset) << where;
                            ASSERT_EQ(got.err.find('\n'), got.err.size() - 1) << where;
                            ++seen_cuts;
                        } else {
                            ASSERT_EQ(got.status, 1) << where;
                            ASSERT_EQ(got.err, kChanged + "rewritten\r\n") << where;
                        }
                        break;
                    }
                    case Change::chmod:
                    case Change::hard_link:
                    case Change::overwrite:
                    case Change::overwrite_unseen:
                    case Change::punch_hole:
                        ASSERT_EQ(got.status, 1) << where;
                        ASSERT_EQ(got.err, kChanged + "rewritten\r\n") << where;
                        break;
                }
            }
        }
        EXPECT_GT(seen_cuts, 0) << path.name << ": no read met a cut made whole again";
    }
}

// Where a write failed too, that failure is the run's one line; a Ctrl-Z
// ends the input as ever, and is no change.
TEST(InputChange, FirstFailureIsTheLineAndCtrlZIsNoChange) {
    const std::string log = moving_log();
    FileRun how{Change::overwrite, 2, 100, 50, 0, 3, false};
    EXPECT_EQ(run_on_file(log, {}, how).err, kChanged + "rewritten\r\n");
    how.write_limit = 1000;
    const FileOutcome failed = run_on_file(log, {}, how);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "TALVERN: write error: No space left on device\r\n");
    const std::string ended_log = log.substr(0, 5000) + "\x1a" + log;
    const FileOutcome ended = run_on_file(ended_log, {}, FileRun{});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_TRUE(same_bytes(ended.out, convert(ended_log)));
}

#endif

}  // namespace
