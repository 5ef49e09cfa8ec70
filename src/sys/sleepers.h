// Threads that sleep each at a seat of its own until another thread wakes
// that seat, under one lock.
//
// The lock guards the seats and whatever the user keeps beside them (the
// state the sleepers wait on changes only with it held). A wake is kept
// until the seat's thread sleeps: a wake that comes first is not lost, and
// a seat is woken only by a wake, never by one of another seat's. Many
// wakes before a sleep end one sleep. No thread spins or yields.
#pragma once

#include "sys/threads.h"

namespace talvern {

constexpr int kMaxSleepers = 16;

struct Sleepers {
    SysLock lock;
    SysCondition bell[kMaxSleepers];
    bool woken[kMaxSleepers];
};

// Makes `sleepers` with no wake kept; close_sleepers frees it, with no
// thread asleep.
void open_sleepers(Sleepers& sleepers);
void close_sleepers(Sleepers& sleepers);

void lock_sleepers(Sleepers& sleepers);
void unlock_sleepers(Sleepers& sleepers);

// With the lock held: sleeps at `seat` until it is woken (at once where a
// wake was kept), and takes the wake.
void sleep_until_woken(Sleepers& sleepers, int seat);

// With the lock held: wakes the thread at `seat`, or keeps the wake for
// its next sleep.
void wake_sleeper(Sleepers& sleepers, int seat);

}  // namespace talvern
