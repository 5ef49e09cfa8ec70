// Seats of sleeping threads, each with its own condition and kept wake.
#include "sys/sleepers.h"

namespace talvern {

void open_sleepers(Sleepers& sleepers) {
    sys_make_lock(sleepers.lock);
    for (int k = 0; k < kMaxSleepers; ++k) {
        sys_make_condition(sleepers.bell[k]);
        sleepers.woken[k] = false;
    }
}

void close_sleepers(Sleepers& sleepers) {
    for (SysCondition& bell : sleepers.bell) sys_free_condition(bell);
    sys_free_lock(sleepers.lock);
}

void lock_sleepers(Sleepers& sleepers) { sys_lock(sleepers.lock); }
void unlock_sleepers(Sleepers& sleepers) { sys_unlock(sleepers.lock); }

void sleep_until_woken(Sleepers& sleepers, int seat) {
    // The condition may end a sleep spuriously: only the kept wake counts.
    while (!sleepers.woken[seat]) sys_sleep(sleepers.bell[seat], sleepers.lock);
    sleepers.woken[seat] = false;
}

void wake_sleeper(Sleepers& sleepers, int seat) {
    if (sleepers.woken[seat]) return;
    sleepers.woken[seat] = true;
    sys_wake_one(sleepers.bell[seat]);
}

}  // namespace talvern
