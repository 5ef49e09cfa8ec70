// Threads, locks and condition waits, and the processors the process may use.
//
// The records hold the system's own objects in storage of a size that each
// platform's source checks at compile time. Calls that can fail answer as
// failure.h says; a lock or a condition never fails once made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// The program's threads keep their buffers outside the stack; this leaves
// room for the conversion's frames, also in sanitizer builds.
constexpr std::size_t kThreadStackBytes = std::size_t{512} * 1024;

struct alignas(16) SysThread {
    unsigned char handle[16];
    void* (*body)(void*);  // what the thread runs, for systems that start
    void* context;         // threads with another signature
    bool running = false;
};

// Starts `body(context)` on a thread with a stack of `stack_bytes`,
// whatever the process's stack limit says; answers 0 (and `running`), or
// -errno when no thread could start (`running` false).
long sys_start_thread(SysThread& thread, void* (*body)(void*), void* context, std::size_t stack_bytes);

// Waits for a started thread to return; nothing for one that never started.
void sys_join_thread(SysThread& thread);

// Runs `body(context)` on `stack` (of `stack_bytes`) on the calling thread
// and answers 0 when it returned, or -errno when the system cannot switch
// stacks (then `body` did not run).
long sys_run_on_stack(void (*body)(void*), void* context, std::uint8_t* stack, std::size_t stack_bytes);

struct alignas(16) SysLock {
    unsigned char storage[64];
};

struct alignas(16) SysCondition {
    unsigned char storage[64];
};

void sys_make_lock(SysLock& lock);
void sys_free_lock(SysLock& lock);
void sys_lock(SysLock& lock);
void sys_unlock(SysLock& lock);

void sys_make_condition(SysCondition& condition);
void sys_free_condition(SysCondition& condition);
// With `lock` held: sleeps until woken (or spuriously; callers check their
// condition again), and holds `lock` again on return.
void sys_sleep(SysCondition& condition, SysLock& lock);
void sys_wake_one(SysCondition& condition);

// Answers how many processors the process may run on (its affinity), at
// least 1.
int sys_usable_processors();

// Answers how many of those have nothing else to run at this moment (the
// caller's own counts as free), at least 1: other programs that keep the
// system's processors busy leave fewer. Where the system does not say,
// all that the process may use.
int sys_free_processors();

// Answers the CPU time the process's control group, and each group it
// lies in, lets it use (the least of them), in thousandths of a processor:
// a container's quota. 0 where none is set, or where the system has no
// such groups.
long long sys_cpu_quota_millis();

// The same for the control group folder `folder` and those above it, up
// to its first `top_length` bytes (the groups' mount point): cgroup v2's
// cpu.max ("max 100000", "150000 100000") or v1's cpu.cfs_quota_us over
// cpu.cfs_period_us (-1: none), whichever the folder has.
long long sys_cgroup_quota_millis(const char* folder, std::size_t top_length);

// How long a thread has run, and how long it has been ready to run but
// waited for a processor, in nanoseconds since it started: the share of
// waiting tells a thread whether the processors are all taken.
struct SysThreadTimes {
    long long ran;
    long long waited;
};

// The calling thread's meter of its own times; `handle` is -1 where the
// system keeps no such account (then every reading answers false).
struct SysWaitMeter {
    long long handle;
};

// Opens the meter of the calling thread; sys_close_wait_meter frees it.
void sys_open_wait_meter(SysWaitMeter& meter);
void sys_close_wait_meter(SysWaitMeter& meter);
// Answers true and fills `times`, or false where they cannot be read.
bool sys_read_wait_meter(SysWaitMeter& meter, SysThreadTimes& times);

// Makes a thread's buffer resident at once, so that the memory in use is
// the same however much of it a log comes to fill.
inline void make_resident(std::uint8_t* bytes, std::size_t n) {
    for (std::size_t at = 0; at < n; at += 4096) bytes[at] = 0;
}

}  // namespace talvern
