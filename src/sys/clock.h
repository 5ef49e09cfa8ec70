// The time, and a wait that ends by itself.
#pragma once

#include "sys/threads.h"

namespace talvern {

// Answers nanoseconds on a clock that never goes back.
long long sys_monotonic_ns();

// As sys_sleep, but wakes after `milliseconds` at the latest.
void sys_sleep_at_most(SysCondition& condition, SysLock& lock, long milliseconds);

}  // namespace talvern
