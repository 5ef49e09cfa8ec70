// The system layer on POSIX systems: threads, locks, waits and the clock.
#include <cerrno>
#include <ctime>
#include <new>
#include <cstdint>
#include <cstddef>

#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

#include "sys/clock.h"
#include "sys/failure.h"
#include "sys/threads.h"

namespace talvern {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(SysThread::handle), "a thread's handle fits its record");
static_assert(sizeof(pthread_mutex_t) <= sizeof(SysLock::storage) && alignof(pthread_mutex_t) <= alignof(SysLock),
              "a lock fits its record");
static_assert(sizeof(pthread_cond_t) <= sizeof(SysCondition::storage) &&
                  alignof(pthread_cond_t) <= alignof(SysCondition),
              "a condition fits its record");

pthread_t& handle_of(SysThread& thread) { return *std::launder(reinterpret_cast<pthread_t*>(thread.handle)); }
pthread_mutex_t& mutex_of(SysLock& lock) { return *std::launder(reinterpret_cast<pthread_mutex_t*>(lock.storage)); }
pthread_cond_t& cond_of(SysCondition& condition) {
    return *std::launder(reinterpret_cast<pthread_cond_t*>(condition.storage));
}

}  // namespace

long sys_start_thread(SysThread& thread, void* (*body)(void*), void* context, std::size_t stack_bytes) {
    thread.running = false;
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) return -static_cast<long>(error);
    error = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (error == 0) error = pthread_create(&handle_of(thread), &attributes, body, context);
    pthread_attr_destroy(&attributes);
    thread.running = error == 0;
    return -static_cast<long>(error);
}

void sys_join_thread(SysThread& thread) {
    if (thread.running) pthread_join(handle_of(thread), nullptr);
    thread.running = false;
}

namespace {

// makecontext passes ints only: the body and its context travel here.
struct OnStack {
    void (*body)(void*);
    void* context;
};
OnStack on_stack;

void run_on_stack() { on_stack.body(on_stack.context); }

}  // namespace

long sys_run_on_stack(void (*body)(void*), void* context, std::uint8_t* stack, std::size_t stack_bytes) {
    static ucontext_t caller, callee;
    if (getcontext(&callee) != 0) return -static_cast<long>(errno);
    callee.uc_stack.ss_sp = stack;
    callee.uc_stack.ss_size = stack_bytes;
    callee.uc_link = &caller;
    on_stack = OnStack{body, context};
    makecontext(&callee, run_on_stack, 0);
    if (swapcontext(&caller, &callee) != 0) return -static_cast<long>(errno);
    return kDone;
}

void sys_make_lock(SysLock& lock) { pthread_mutex_init(::new (lock.storage) pthread_mutex_t, nullptr); }
void sys_free_lock(SysLock& lock) { pthread_mutex_destroy(&mutex_of(lock)); }
void sys_lock(SysLock& lock) { pthread_mutex_lock(&mutex_of(lock)); }
void sys_unlock(SysLock& lock) { pthread_mutex_unlock(&mutex_of(lock)); }

void sys_make_condition(SysCondition& condition) {
    pthread_cond_init(::new (condition.storage) pthread_cond_t, nullptr);
}
void sys_free_condition(SysCondition& condition) { pthread_cond_destroy(&cond_of(condition)); }
void sys_sleep(SysCondition& condition, SysLock& lock) { pthread_cond_wait(&cond_of(condition), &mutex_of(lock)); }
void sys_wake_one(SysCondition& condition) { pthread_cond_signal(&cond_of(condition)); }

long long sys_monotonic_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void sys_sleep_at_most(SysCondition& condition, SysLock& lock, long milliseconds) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += (milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_cond_timedwait(&cond_of(condition), &mutex_of(lock), &until);
}

}  // namespace talvern
