// Turns in order across threads, stops, and the system layer's threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "sys/threads.h"
#include "sys/turns.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

using namespace talvern;

// Threads that each take every fourth turn, started in a shuffled order,
// act exactly in the turns' order; a stop then ends the waits of those
// still waiting, at once and later.
TEST(Turns, InOrderAndStopped) {
    constexpr int kThreads = 4;
    constexpr long long kRounds = 200;
    static Turns turns;
    open_turns(turns, kThreads);
    std::vector<long long> acted;
    std::vector<int> order(kThreads);
    for (int k = 0; k < kThreads; ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<std::thread> threads;
    for (const int seat : order) {
        threads.emplace_back([&acted, seat] {
            lock_turns(turns);
            for (long long k = seat; k < kRounds; k += kThreads) {
                if (!wait_for_turn(turns, seat, k)) {
                    ADD_FAILURE() << "stopped";
                    break;
                }
                acted.push_back(k);
                pass_turn(turns);
            }
            unlock_turns(turns);
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(acted.size(), static_cast<std::size_t>(kRounds));
    for (long long k = 0; k < kRounds; ++k) EXPECT_EQ(acted[static_cast<std::size_t>(k)], k);
    // Waiting for turns that never come: the stop wakes them.
    std::vector<std::thread> waiters;
    int ended = 0;
    for (int seat = 0; seat < kThreads; ++seat) {
        waiters.emplace_back([&ended, seat] {
            lock_turns(turns);
            EXPECT_FALSE(wait_for_turn(turns, seat, kRounds + 10 + seat));
            ++ended;
            unlock_turns(turns);
        });
    }
    lock_turns(turns);
    stop_turns(turns);
    EXPECT_FALSE(wait_for_turn(turns, 0, kRounds));
    unlock_turns(turns);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(ended, kThreads);
    close_turns(turns);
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

}  // namespace
