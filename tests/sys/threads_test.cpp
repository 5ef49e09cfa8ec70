// Seats of sleeping threads, and the system layer's threads and processors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sys/threads.h"
#include "sys/sleepers.h"

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#endif

#include "convert/run_threads.h"

namespace {

using namespace talvern;

// A token passed round a ring of threads, each woken only by the one
// before it: a sleep ends only for its own seat's wake, and in order.
// Wakes that come before the sleep are kept, and many end one sleep.
TEST(Sleepers, WakeOnlyTheSeatNamed) {
    constexpr int kThreads = 5;
    constexpr int kRounds = 400;
    static Sleepers sleepers;
    open_sleepers(sleepers);
    int holder = 0;
    std::vector<int> passed;
    std::vector<std::thread> threads;
    for (int seat = 0; seat < kThreads; ++seat) {
        threads.emplace_back([&, seat] {
            lock_sleepers(sleepers);
            for (int round = 0; round < kRounds; ++round) {
                if (seat != 0 || round != 0) sleep_until_woken(sleepers, seat);
                EXPECT_EQ(holder, seat) << "seat " << seat << " woke for another's wake";
                passed.push_back(seat);
                holder = (seat + 1) % kThreads;
                wake_sleeper(sleepers, holder);
            }
            unlock_sleepers(sleepers);
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(passed.size(), static_cast<std::size_t>(kThreads * kRounds));
    for (std::size_t k = 0; k < passed.size(); ++k) ASSERT_EQ(passed[k], static_cast<int>(k % kThreads)) << k;
    // The last pass woke seat 0, which no longer sleeps: the wake is kept.
    lock_sleepers(sleepers);
    sleep_until_woken(sleepers, 0);
    wake_sleeper(sleepers, 1);
    wake_sleeper(sleepers, 1);
    sleep_until_woken(sleepers, 1);
    EXPECT_FALSE(sleepers.woken[1]) << "two wakes end one sleep";
    unlock_sleepers(sleepers);
    // A sleep with no wake kept lasts until one comes.
    bool woke = false;
    std::thread sleeper([&] {
        lock_sleepers(sleepers);
        sleep_until_woken(sleepers, 2);
        woke = true;
        unlock_sleepers(sleepers);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock_sleepers(sleepers);
    EXPECT_FALSE(woke);
    wake_sleeper(sleepers, 2);
    unlock_sleepers(sleepers);
    sleeper.join();
    EXPECT_TRUE(woke);
    close_sleepers(sleepers);
}

int on_stack_depth;
std::uint8_t own_stack[64 * 1024];

void note_depth(void* context) {
    const std::uint8_t here = 0;
    *static_cast<bool*>(context) = &here >= own_stack && &here < own_stack + sizeof own_stack;
    ++on_stack_depth;
}

// A body run on a stack of the caller's runs there, on the calling thread,
// and returns to it.
TEST(SysThreads, RunsOnAGivenStack) {
    bool on_it = false;
    const int before = on_stack_depth;
    ASSERT_EQ(sys_run_on_stack(note_depth, &on_it, own_stack, sizeof own_stack), 0);
    EXPECT_EQ(on_stack_depth, before + 1);
#ifndef _WIN32
    EXPECT_TRUE(on_it);  // Windows runs it where it is (its main stack is the program's own)
#endif
}

// The processors the process may use: its affinity, where the system has one.
TEST(SysThreads, UsableProcessorsFollowTheAffinity) {
    const int usable = sys_usable_processors();
    EXPECT_GE(usable, 1);
#ifdef __linux__
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(usable, CPU_COUNT(&set));
    // Pinned to one processor: one.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    std::thread([&] {
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(sys_usable_processors(), 1);
    }).join();
#endif
}

// The processors left free by other programs: at least one, and no more
// than the process may use.
TEST(SysThreads, FreeProcessorsAreSomeOfTheUsable) {
    const int free = sys_free_processors();
    EXPECT_GE(free, 1);
    EXPECT_LE(free, sys_usable_processors());
}

// A thread's own account of its time: where the system keeps one, the time
// it ran grows as it works, and it never waited a negative time.
TEST(SysThreads, WaitMeterCountsTheThreadsOwnTime) {
    SysWaitMeter meter{-1};
    sys_open_wait_meter(meter);
    SysThreadTimes before{0, 0};
    if (!sys_read_wait_meter(meter, before)) {
#ifdef __linux__
        ADD_FAILURE() << "Linux keeps each thread's times in /proc";
#endif
        sys_close_wait_meter(meter);
        return;
    }
    volatile unsigned long sum = 0;
    SysThreadTimes after = before;
    for (int round = 0; round < 1000 && after.ran == before.ran; ++round) {
        for (unsigned long k = 0; k < 2000000; ++k) sum = sum + k;
        ASSERT_TRUE(sys_read_wait_meter(meter, after));
    }
    EXPECT_GT(after.ran, before.ran);
    EXPECT_GE(after.waited, before.waited);
    EXPECT_GE(before.waited, 0);
    sys_close_wait_meter(meter);
    EXPECT_EQ(meter.handle, -1);
    EXPECT_FALSE(sys_read_wait_meter(meter, after));
}

#ifdef __linux__
void put_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A container's quota from the files of its control groups, both forms: the
// least of the group's and those above it, and none where no group sets one.
TEST(SysProcessors, QuotaFromTheGroupsFiles) {
    struct Level {
        const char* v2;          // cpu.max, or null
        const char* v1_quota;    // cpu.cfs_quota_us, or null
        const char* v1_period;
    };
    struct Case {
        std::vector<Level> levels;  // from the top down
        long long millis;
    };
    const Case cases[] = {
        {{{"max 100000\n", nullptr, nullptr}, {"max 100000\n", nullptr, nullptr}}, 0},
        {{{nullptr, nullptr, nullptr}, {"100000 100000\n", nullptr, nullptr}}, 1000},
        {{{"150000 100000\n", nullptr, nullptr}, {"max 100000\n", nullptr, nullptr}}, 1500},
        {{{"300000 100000\n", nullptr, nullptr}, {"50000 100000\n", nullptr, nullptr}}, 500},
        {{{"200000 100000\n", nullptr, nullptr}, {"max 100000\n", nullptr, nullptr}, {"250000 100000\n", nullptr, nullptr}}, 2000},
        {{{nullptr, "-1\n", "100000\n"}, {nullptr, "-1\n", "100000\n"}}, 0},
        {{{nullptr, "-1\n", "100000\n"}, {nullptr, "100000\n", "100000\n"}}, 1000},
        {{{nullptr, "150000\n", "100000\n"}, {nullptr, "400000\n", "100000\n"}}, 1500},
        {{{nullptr, "1\n", "100000\n"}}, 1},  // rounded up: never none
    };
    char made[] = "/tmp/talvern-cgroup.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string top = made;
    int n = 0;
    for (const Case& c : cases) {
        std::string folder = top + "/" + std::to_string(n++);
        const std::size_t mount = folder.size();
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            if (k > 0) folder += "/g" + std::to_string(k);
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            const Level& level = c.levels[k];
            if (level.v2) put_file(folder + "/cpu.max", level.v2);
            if (level.v1_quota) put_file(folder + "/cpu.cfs_quota_us", level.v1_quota);
            if (level.v1_period) put_file(folder + "/cpu.cfs_period_us", level.v1_period);
        }
        EXPECT_EQ(sys_cgroup_quota_millis(folder.c_str(), mount), c.millis) << folder;
    }
    EXPECT_EQ(std::system(("rm -rf " + top).c_str()), 0);
}

// Live, where this machine has a v1 cpu hierarchy that the tests may
// change: a process in a group limited to one processor reads a quota of
// one, and the rule starts it no more threads than one processor by
// affinity does.
TEST(SysProcessors, QuotaOfOneProcessorLive) {
    const std::string hierarchy = "/sys/fs/cgroup/cpu";
    const std::string group = hierarchy + "/talvern-test-" + std::to_string(getpid());
    if (access((hierarchy + "/cpu.cfs_quota_us").c_str(), F_OK) != 0) {
        GTEST_SKIP() << "no cgroup v1 cpu hierarchy at " << hierarchy;
    }
    if (mkdir(group.c_str(), 0755) != 0) GTEST_SKIP() << "cannot make a group in " << hierarchy << ": " << std::strerror(errno);
    put_file(group + "/cpu.cfs_period_us", "100000\n");
    put_file(group + "/cpu.cfs_quota_us", "100000\n");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string procs = group + "/cgroup.procs";
        const int fd = open(procs.c_str(), O_WRONLY);
        long long quota = -1;
        if (fd >= 0 && write(fd, "0\n", 2) == 2) quota = sys_cpu_quota_millis();
        if (write(pipe_ends[1], &quota, sizeof quota) != sizeof quota) _exit(2);
        _exit(0);
    }
    close(pipe_ends[1]);
    long long quota = -2;
    EXPECT_EQ(read(pipe_ends[0], &quota, sizeof quota), static_cast<long>(sizeof quota));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    rmdir(group.c_str());
    ASSERT_NE(quota, -1) << "the child could not join the group";
    EXPECT_EQ(quota, 1000);
    const int usable = sys_usable_processors();
    const ThreadFacts in_group{usable, usable, quota, true, 256ll << 20, std::size_t{256} * 1024, 3};
    const ThreadFacts on_one{1, 1, 0, true, 256ll << 20, std::size_t{256} * 1024, 3};
    const ThreadPlan a = plan_threads(in_group);
    const ThreadPlan b = plan_threads(on_one);
    EXPECT_EQ(a.processors, b.processors);
    EXPECT_EQ(a.parts, b.parts);
    EXPECT_EQ(a.writer_thread, b.writer_thread);
    EXPECT_FALSE(a.parts || a.writer_thread);
}
#endif

}  // namespace
