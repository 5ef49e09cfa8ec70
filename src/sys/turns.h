// Turns taken in order by several threads: turn k, then k + 1, ...
//
// What a turn is: a number; the thread whose work has that number may act
// (write its output, say) and then passes the turn on to the next number.
// Numbers are handed out in order elsewhere, each to one thread; at most
// one thread waits for a given number.
//
// The lock: one per Turns. Every field is read and changed with it held,
// and so is every other record that a user guards with it (whatever must
// change at the same moment as the turn). A thread holding it never waits
// for another lock, and never calls the system to read or write.
//
// Sleeping: a waiter sleeps on a condition of its own (its seat), so that
// passing the turn wakes exactly the thread that waits for the new turn,
// and nobody else; a seat may also be used to sleep until the user's own
// condition changes (wake_seat). No thread spins or yields.
//
// A stop ends every wait: stop_turns wakes all seats, and from then on
// wait_for_turn answers false at once. The turn still moves when passed.
#pragma once

#include "sys/threads.h"

namespace talvern {

constexpr int kMaxSeats = 16;

struct Turns {
    SysLock lock;
    SysCondition seat[kMaxSeats];
    long long waits_for[kMaxSeats];  // the turn a seat waits for, or -1
    int seats;                       // seats 0 to seats - 1 are in use
    long long turn;                  // the number that may act now
    bool stopped;
};

// Makes `turns` with `seats` seats (at most kMaxSeats), turn 0 and no stop;
// close_turns frees it, with no thread waiting.
void open_turns(Turns& turns, int seats);
void close_turns(Turns& turns);

void lock_turns(Turns& turns);
void unlock_turns(Turns& turns);

// With the lock held: sleeps at `seat` until the turn is `k` (true) or the
// turns were stopped (false).
bool wait_for_turn(Turns& turns, int seat, long long k);

// With the lock held, by the thread whose turn it is: the turn goes to
// k + 1, and a thread waiting for it is woken.
void pass_turn(Turns& turns);

// With the lock held: every wait ends, now and later.
void stop_turns(Turns& turns);

// With the lock held: sleeps at `seat` until woken (wake_seat, a stop, or
// spuriously: the caller checks its own condition again).
void sleep_at(Turns& turns, int seat);
void wake_seat(Turns& turns, int seat);

}  // namespace talvern
