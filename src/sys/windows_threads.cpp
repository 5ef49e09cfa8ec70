// The system layer on Windows: the system's own threads, slim reader/writer
// locks and condition variables, and the clock.
#include <cerrno>
#include <cstdint>
#include <new>

#include <process.h>
#include <windows.h>

#include "sys/clock.h"
#include "sys/failure.h"
#include "sys/threads.h"

namespace talvern {

namespace {

static_assert(sizeof(HANDLE) <= sizeof(SysThread::handle), "a thread's handle fits its record");
static_assert(sizeof(SRWLOCK) <= sizeof(SysLock::storage), "a lock fits its record");
static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(SysCondition::storage), "a condition fits its record");

HANDLE& handle_of(SysThread& thread) { return *std::launder(reinterpret_cast<HANDLE*>(thread.handle)); }
SRWLOCK& srw_of(SysLock& lock) { return *std::launder(reinterpret_cast<SRWLOCK*>(lock.storage)); }
CONDITION_VARIABLE& cv_of(SysCondition& condition) {
    return *std::launder(reinterpret_cast<CONDITION_VARIABLE*>(condition.storage));
}

}  // namespace

namespace {

DWORD WINAPI thread_body(LPVOID record) {
    const SysThread& thread = *static_cast<SysThread*>(record);
    thread.body(thread.context);
    return 0;
}

}  // namespace

long sys_start_thread(SysThread& thread, void* (*body)(void*), void* context, std::size_t stack_bytes) {
    thread.running = false;
    thread.body = body;
    thread.context = context;
    const HANDLE handle =
        CreateThread(nullptr, stack_bytes, thread_body, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr) {
        const long failure = sys_failure_of(GetLastError());
        return failure == -EIO ? -EAGAIN : failure;
    }
    handle_of(thread) = handle;
    thread.running = true;
    return kDone;
}

void sys_join_thread(SysThread& thread) {
    if (thread.running) {
        WaitForSingleObject(handle_of(thread), INFINITE);
        CloseHandle(handle_of(thread));
    }
    thread.running = false;
}

// The main thread's stack is reserved by the program's header, not by a
// limit of the user's: the body runs where it is.
long sys_run_on_stack(void (*body)(void*), void* context, std::uint8_t*, std::size_t) {
    body(context);
    return kDone;
}

void sys_make_lock(SysLock& lock) { InitializeSRWLock(::new (lock.storage) SRWLOCK); }
void sys_free_lock(SysLock&) {}
void sys_lock(SysLock& lock) { AcquireSRWLockExclusive(&srw_of(lock)); }
void sys_unlock(SysLock& lock) { ReleaseSRWLockExclusive(&srw_of(lock)); }

void sys_make_condition(SysCondition& condition) {
    InitializeConditionVariable(::new (condition.storage) CONDITION_VARIABLE);
}
void sys_free_condition(SysCondition&) {}
void sys_sleep(SysCondition& condition, SysLock& lock) {
    SleepConditionVariableSRW(&cv_of(condition), &srw_of(lock), INFINITE, 0);
}
void sys_wake_one(SysCondition& condition) { WakeConditionVariable(&cv_of(condition)); }

long long sys_monotonic_ns() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const long long seconds = now.QuadPart / frequency.QuadPart;
    const long long rest = now.QuadPart % frequency.QuadPart;
    return seconds * 1000000000LL + rest * 1000000000LL / frequency.QuadPart;
}

void sys_sleep_at_most(SysCondition& condition, SysLock& lock, long milliseconds) {
    SleepConditionVariableSRW(&cv_of(condition), &srw_of(lock), static_cast<DWORD>(milliseconds), 0);
}

}  // namespace talvern
