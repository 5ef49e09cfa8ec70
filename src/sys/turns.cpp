// Turns in order, each waiter asleep on its own seat.
#include "sys/turns.h"

namespace talvern {

void open_turns(Turns& turns, int seats) {
    sys_make_lock(turns.lock);
    turns.seats = seats;
    for (int k = 0; k < kMaxSeats; ++k) {
        sys_make_condition(turns.seat[k]);
        // Turns count up from 0, so -1 matches none and pass_turn skips the seat.
        turns.waits_for[k] = -1;
    }
    turns.turn = 0;
    turns.stopped = false;
}

void close_turns(Turns& turns) {
    for (int k = 0; k < kMaxSeats; ++k) sys_free_condition(turns.seat[k]);
    sys_free_lock(turns.lock);
}

void lock_turns(Turns& turns) { sys_lock(turns.lock); }
void unlock_turns(Turns& turns) { sys_unlock(turns.lock); }

bool wait_for_turn(Turns& turns, int seat, long long k) {
    // Set before the sleep gives up the lock, so that pass_turn can find this seat.
    turns.waits_for[seat] = k;
    while (turns.turn != k && !turns.stopped) sys_sleep(turns.seat[seat], turns.lock);
    turns.waits_for[seat] = -1;
    // A stop wins even where the turn has also come to k.
    return !turns.stopped;
}

void pass_turn(Turns& turns) {
    ++turns.turn;
    // When turn 4 passes, the seat that waits for 5 is woken; if none does yet, the thread that
    // comes later for 5 returns without sleeping.
    for (int k = 0; k < turns.seats; ++k) {
        if (turns.waits_for[k] == turns.turn) sys_wake_one(turns.seat[k]);
    }
}

void stop_turns(Turns& turns) {
    turns.stopped = true;
    for (int k = 0; k < turns.seats; ++k) sys_wake_all(turns.seat[k]);
}

void sleep_at(Turns& turns, int seat) { sys_sleep(turns.seat[seat], turns.lock); }
void wake_seat(Turns& turns, int seat) { sys_wake_one(turns.seat[seat]); }

}  // namespace talvern
