// The system layer on POSIX systems.
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__arm__) && defined(__linux__)
#include <sys/auxv.h>
#endif

#include "sys/console.h"
#include "sys/descriptors.h"
#include "sys/failure.h"
#include "sys/processor.h"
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

long answer(long result) { return result >= 0 ? result : -static_cast<long>(errno); }

}  // namespace

long sys_failure_of(unsigned long code) { return -static_cast<long>(code); }

long sys_read(int fd, std::uint8_t* into, std::size_t capacity) { return answer(::read(fd, into, capacity)); }

long sys_read_at(int fd, std::uint8_t* into, std::size_t n, long long offset) {
    return answer(::pread(fd, into, n, static_cast<off_t>(offset)));
}

long sys_write(int fd, const std::uint8_t* bytes, std::size_t n) { return answer(::write(fd, bytes, n)); }

long sys_wait_ready(int fd, bool writing) {
    pollfd ready{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    for (;;) {
        if (poll(&ready, 1, -1) >= 0) return kDone;
        if (errno != EINTR) return -static_cast<long>(errno);
    }
}

long sys_descriptor_facts(int fd, DescriptorFacts& facts) {
    struct stat status;
    if (fstat(fd, &status) != 0) return -static_cast<long>(errno);
    facts.kind = S_ISREG(status.st_mode)                                ? DescriptorKind::regular
                 : S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? DescriptorKind::stream
                                                                        : DescriptorKind::device;
    facts.size = facts.kind == DescriptorKind::regular ? static_cast<long long>(status.st_size) : 0;
    facts.offset = facts.kind == DescriptorKind::regular ? static_cast<long long>(lseek(fd, 0, SEEK_CUR)) : -1;
    facts.volume = static_cast<std::uint64_t>(status.st_dev);
    facts.index = static_cast<std::uint64_t>(status.st_ino);
    facts.modified_seconds = static_cast<long long>(status.st_mtim.tv_sec);
    facts.modified_nanoseconds = static_cast<long>(status.st_mtim.tv_nsec);
    return kDone;
}

bool sys_is_terminal(int fd) { return isatty(fd) == 1; }

long sys_seek(int fd, long long offset) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -static_cast<long>(errno) : kDone;
}

void sys_use_binary(int) {}  // no text mode here

// A terminal here shows the bytes in the character set the user chose.
long sys_write_for_person(int fd, const std::uint8_t* utf8, std::size_t n) { return sys_write(fd, utf8, n); }

SysCommands sys_commands() { return SysCommands::posix; }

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
void sys_wake_all(SysCondition& condition) { pthread_cond_broadcast(&cond_of(condition)); }

int sys_usable_processors() {
#ifdef CPU_COUNT
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

namespace {

// The decimal number at text[at], followed by `end`: answers whether there
// is one, and moves `at` behind the `end`.
bool read_number(const char* text, long got, long& at, char end, long long& value) {
    value = 0;
    const long digits = at;
    for (; at < got && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
    if (at == digits || at >= got || text[at] != end) return false;
    ++at;
    return true;
}

}  // namespace

// Linux counts the threads that run or are ready to run, the caller among
// them, in /proc/loadavg: "<1 min> <5 min> <15 min> <running>/<threads> ...".
int sys_free_processors() {
    const int usable = sys_usable_processors();
#ifdef __linux__
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return usable;
    char text[64];
    const long got = ::read(fd, text, sizeof text);
    ::close(fd);
    long at = 0;
    for (int field = 0; field < 3 && at < got; ++at) {
        if (text[at] == ' ') ++field;
    }
    long long running = 0;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (!read_number(text, got, at, '/', running) || running < 1 || online < 1) return usable;
    const long long free = online - (running - 1);
    if (free < 1) return 1;
    return free < usable ? static_cast<int>(free) : usable;
#else
    return usable;
#endif
}

// Linux keeps each thread's account in /proc: "<ran ns> <waited ns>
// <time slices>\n". Elsewhere there is none.
void sys_open_wait_meter(SysWaitMeter& meter) {
#ifdef __linux__
    meter.handle = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#else
    meter.handle = -1;
#endif
}

void sys_close_wait_meter(SysWaitMeter& meter) {
    if (meter.handle >= 0) ::close(static_cast<int>(meter.handle));
    meter.handle = -1;
}

bool sys_read_wait_meter(SysWaitMeter& meter, SysThreadTimes& times) {
    if (meter.handle < 0) return false;
    char text[80];
    const long got = ::pread(static_cast<int>(meter.handle), text, sizeof text, 0);
    long at = 0;
    SysThreadTimes read{0, 0};
    if (got <= 0 || !read_number(text, got, at, ' ', read.ran) || !read_number(text, got, at, ' ', read.waited)) return false;
    times = read;
    return true;
}

bool sys_reports_arm_neon() {
#if defined(__arm__) && defined(__linux__)
    return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#else
    return false;
#endif
}

}  // namespace talvern
