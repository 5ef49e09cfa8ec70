// The system layer on POSIX systems.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__arm__) && defined(__linux__)
#include <sys/auxv.h>
#endif

#include "sys/clock.h"
#include "sys/console.h"
#include "sys/own_console.h"
#include "sys/descriptors.h"
#include "sys/failure.h"
#include "sys/files.h"
#include "sys/folders.h"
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

long sys_write_runs(int fd, const ByteRun* runs, int count) {
    static_assert(kMaxByteRuns <= IOV_MAX, "writev takes every run at once");
    iovec vectors[kMaxByteRuns];
    for (int k = 0; k < count; ++k) vectors[k] = iovec{const_cast<std::uint8_t*>(runs[k].bytes), runs[k].n};
    return answer(::writev(fd, vectors, count));
}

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
    facts.changed_seconds = static_cast<long long>(status.st_ctim.tv_sec);
    facts.changed_nanoseconds = static_cast<long>(status.st_ctim.tv_nsec);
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

namespace {

// Reads a small file whole, as text: answers its length, or -1.
long read_text(const char* path, char* text, std::size_t capacity) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long got = 0;
    while (static_cast<std::size_t>(got) + 1 < capacity) {
        const long n = ::read(fd, text + got, capacity - 1 - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    text[got] = '\0';
    return got;
}

// A decimal number at `at`, or -1 (none, "max", "-1").
long long decimal_at(const char*& at) {
    long long value = -1;
    for (; *at >= '0' && *at <= '9'; ++at) value = (value < 0 ? 0 : value * 10) + (*at - '0');
    return value;
}

constexpr std::size_t kPathBytes = 4096;

// Reads the file `name` in the folder `folder` (of `length` bytes, in
// storage of kPathBytes) into `text`: answers its length, or -1.
long read_in(char* folder, std::size_t length, const char* name, char* text, std::size_t capacity) {
    const std::size_t n = std::strlen(name);
    if (length + n >= kPathBytes) return -1;
    std::memcpy(folder + length, name, n + 1);
    const long got = read_text(folder, text, capacity);
    folder[length] = '\0';
    return got;
}

// The quota that one group folder sets, in thousandths of a processor, or 0.
long long folder_quota(char* folder, std::size_t length) {
    char text[64];
    long long quota = -1;
    long long period = -1;
    if (read_in(folder, length, "/cpu.max", text, sizeof text) > 0) {
        // v2: "<quota or max> <period>"
        const char* at = text;
        quota = decimal_at(at);
        while (*at && *at != ' ') ++at;
        if (*at == ' ') ++at;
        period = decimal_at(at);
    } else if (read_in(folder, length, "/cpu.cfs_quota_us", text, sizeof text) > 0) {
        // v1: the quota ("-1": none) and the period, in µs, in two files.
        const char* at = text;
        quota = decimal_at(at);
        at = text;
        if (read_in(folder, length, "/cpu.cfs_period_us", text, sizeof text) > 0) period = decimal_at(at);
    }
    if (quota <= 0 || period <= 0) return 0;
    const long long millis = (quota * 1000 + period - 1) / period;
    return millis > 0 ? millis : 1;
}

// Whether the comma-separated `list` (up to `end`) names `word`.
bool names(const char* list, const char* end, const char* word) {
    const std::size_t n = std::strlen(word);
    for (const char* at = list; at < end;) {
        const char* comma = at;
        while (comma < end && *comma != ',') ++comma;
        if (static_cast<std::size_t>(comma - at) == n && std::memcmp(at, word, n) == 0) return true;
        at = comma + 1;
    }
    return false;
}

// The n-th space-separated field of `line` (up to `end`), and its end.
const char* field(const char* line, const char* end, int n, const char*& field_end) {
    const char* at = line;
    for (int k = 0; k < n && at < end; ++at) {
        if (*at == ' ') ++k;
    }
    field_end = at;
    while (field_end < end && *field_end != ' ') ++field_end;
    return at;
}

// The quota of the group `path` (as /proc/self/cgroup names it) in the
// hierarchy mounted at `mount` from the group `root`.
long long hierarchy_quota(const char* path, std::size_t path_length, const char* mount, std::size_t mount_length,
                          const char* root, std::size_t root_length) {
    char folder[kPathBytes];
    if (mount_length + path_length + 1 >= sizeof folder) return 0;
    std::memcpy(folder, mount, mount_length);
    std::size_t length = mount_length;
    // Inside a namespace of its own the mount's root is the group itself.
    if (root_length == 1 && root[0] == '/') {
        std::memcpy(folder + length, path, path_length);
        length += path_length;
    } else if (path_length >= root_length && std::memcmp(path, root, root_length) == 0) {
        std::memcpy(folder + length, path + root_length, path_length - root_length);
        length += path_length - root_length;
    }
    while (length > mount_length && folder[length - 1] == '/') --length;
    folder[length] = '\0';
    return sys_cgroup_quota_millis(folder, mount_length);
}

}  // namespace

long long sys_cgroup_quota_millis(const char* folder, std::size_t top_length) {
    char path[kPathBytes];
    std::size_t length = std::strlen(folder);
    if (length >= sizeof path || top_length > length) return 0;
    std::memcpy(path, folder, length + 1);
    long long least = 0;
    for (;;) {
        const long long quota = folder_quota(path, length);
        if (quota > 0 && (least == 0 || quota < least)) least = quota;
        if (length <= top_length) break;
        while (length > top_length && path[length - 1] != '/') --length;
        if (length > top_length) --length;  // the slash
        path[length] = '\0';
    }
    return least;
}

// Linux names the process's groups in /proc/self/cgroup ("<id>:<controllers>:
// <path>", v2's with no controllers) and where each hierarchy is mounted in
// /proc/self/mountinfo ("<id> <parent> <dev> <root> <mount point> <options>
// ... - <type> <source> <super options>").
long long sys_cpu_quota_millis() {
#ifdef __linux__
    char groups[4096];
    const long got = read_text("/proc/self/cgroup", groups, sizeof groups);
    if (got <= 0) return 0;
    const char* v1 = nullptr;
    const char* v2 = nullptr;
    const char* v1_end = nullptr;
    const char* v2_end = nullptr;
    for (const char* line = groups; line < groups + got;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = groups + got;
        const char* first = static_cast<const char*>(std::memchr(line, ':', static_cast<std::size_t>(end - line)));
        const char* second = first ? static_cast<const char*>(std::memchr(first + 1, ':', static_cast<std::size_t>(end - first - 1))) : nullptr;
        if (second && second == first + 1) {
            v2 = second + 1;
            v2_end = end;
        } else if (second && names(first + 1, second, "cpu")) {
            v1 = second + 1;
            v1_end = end;
        }
        line = end + 1;
    }
    if (!v1 && !v2) return 0;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    long long least = 0;
    char text[8192];
    std::size_t kept = 0;
    for (;;) {
        const long n = ::read(fd, text + kept, sizeof text - kept);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char* end_of_text = text + kept + n;
        const char* line = text;
        for (const char* end; (end = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end_of_text - line))));
             line = end + 1) {
            const char* dash = nullptr;
            for (const char* at = line; at + 2 < end; ++at) {
                if (at[0] == ' ' && at[1] == '-' && at[2] == ' ') {
                    dash = at + 3;
                    break;
                }
            }
            if (!dash) continue;
            const char* type_end;
            const char* type = field(dash, end, 0, type_end);
            const char* options_end;
            const char* options = field(dash, end, 2, options_end);
            const bool is_v2 = v2 && type_end - type == 7 && std::memcmp(type, "cgroup2", 7) == 0;
            const bool is_v1 = v1 && type_end - type == 6 && std::memcmp(type, "cgroup", 6) == 0 &&
                               names(options, options_end, "cpu");
            if (!is_v1 && !is_v2) continue;
            const char* root_end;
            const char* root = field(line, end, 3, root_end);
            const char* mount_end;
            const char* mount = field(line, end, 4, mount_end);
            const char* path = is_v2 ? v2 : v1;
            const char* path_end = is_v2 ? v2_end : v1_end;
            const long long quota = hierarchy_quota(path, static_cast<std::size_t>(path_end - path), mount,
                                                    static_cast<std::size_t>(mount_end - mount), root,
                                                    static_cast<std::size_t>(root_end - root));
            if (quota > 0 && (least == 0 || quota < least)) least = quota;
        }
        // A line longer than the buffer is dropped.
        kept = static_cast<std::size_t>(end_of_text - line);
        if (kept == sizeof text) kept = 0;
        std::memmove(text, line, kept);
    }
    ::close(fd);
    return least;
#else
    return 0;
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

// Files and folders by name.

namespace {

long failed() { return -static_cast<long>(errno); }

void fill_facts(const struct stat& status, PathFacts& facts) {
    facts.kind = S_ISREG(status.st_mode) ? PathKind::file : S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
    facts.size = static_cast<long long>(status.st_size);
    facts.modified = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    facts.volume = static_cast<std::uint64_t>(status.st_dev);
    facts.index = static_cast<std::uint64_t>(status.st_ino);
}

}  // namespace

long sys_path_facts(const char* path, PathFacts& facts) {
    facts = PathFacts{PathKind::missing, false, 0, 0, 0, 0};
    struct stat status;
    if (lstat(path, &status) != 0) return errno == ENOENT || errno == ENOTDIR ? kDone : failed();
    facts.is_link = S_ISLNK(status.st_mode);
    if (facts.is_link && stat(path, &status) != 0) return errno == ENOENT ? kDone : failed();
    fill_facts(status, facts);
    return kDone;
}

long sys_open_folder(SysFolder& folder, const char* path) {
    DIR* listing = opendir(path);
    if (!listing) return failed();
    folder.handle = listing;
    return kDone;
}

long sys_next_in_folder(SysFolder& folder) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(static_cast<DIR*>(folder.handle));
        if (!entry) return errno ? failed() : 0;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const std::size_t n = std::strlen(name);
        if (n >= sizeof folder.name) return -ENAMETOOLONG;
        std::memcpy(folder.name, name, n + 1);
        folder.hidden = false;
        return 1;
    }
}

void sys_close_folder(SysFolder& folder) {
    if (folder.handle) closedir(static_cast<DIR*>(folder.handle));
    folder.handle = nullptr;
}

long sys_make_folder(const char* path) { return mkdir(path, 0777) == 0 ? kDone : failed(); }

long sys_open_for_reading(const char* path) {
    // Not blocking on a FIFO's writer; the reads wait for a non-blocking
    // descriptor by themselves.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? fd : failed();
}

void sys_close(int fd) { ::close(fd); }

unsigned long sys_process_id() { return static_cast<unsigned long>(getpid()); }

// Linux starts the write-back of a range without waiting for it.
void sys_start_write_back(const SysOutput& output, long long offset, long long bytes) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    (void)sync_file_range(output.fd, offset, bytes, SYNC_FILE_RANGE_WRITE);
#else
    (void)output;
    (void)offset;
    (void)bytes;
#endif
}

// Files and folders relative to an open folder.

namespace {

int dir_fd(const SysDir& dir) { return static_cast<int>(dir.handle); }

long open_dir_answer(SysDir& dir, int fd) {
    if (fd < 0) return failed();
    dir.handle = fd;
    dir.path = nullptr;
    return kDone;
}

}  // namespace

long sys_open_dir(SysDir& dir, const char* path) {
    return open_dir_answer(dir, ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
}

long sys_open_dir_at(SysDir& dir, const SysDir& parent, const char* name) {
    return open_dir_answer(dir, ::openat(dir_fd(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

long sys_make_dir_at(const SysDir& parent, const char* name) {
    return mkdirat(dir_fd(parent), name, 0777) == 0 ? kDone : failed();
}

long sys_copy_dir(SysDir& copy, const SysDir& dir) { return open_dir_answer(copy, fcntl(dir_fd(dir), F_DUPFD_CLOEXEC, 0)); }

void sys_close_dir(SysDir& dir) {
    if (dir.handle >= 0) ::close(dir_fd(dir));
    dir.handle = -1;
}

long sys_dir_identity(const SysDir& dir, std::uint64_t& volume, std::uint64_t& index) {
    struct stat status;
    if (fstat(dir_fd(dir), &status) != 0) return failed();
    volume = static_cast<std::uint64_t>(status.st_dev);
    index = static_cast<std::uint64_t>(status.st_ino);
    return kDone;
}

long sys_list_dir(SysFolder& listing, const SysDir& dir) {
    // The listing reads its own copy: closing it leaves `dir` open.
    const int fd = fcntl(dir_fd(dir), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return failed();
    DIR* entries = fdopendir(fd);
    if (!entries) {
        const long failure = failed();
        ::close(fd);
        return failure;
    }
    rewinddir(entries);
    listing.handle = entries;
    return kDone;
}

long sys_entry_facts(const SysDir& dir, const char* name, EntryFacts& facts) {
    facts = EntryFacts{PathFacts{PathKind::missing, false, 0, 0, 0, 0}, false, false, -1, -1, 0};
    struct stat status;
    if (fstatat(dir_fd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kDone : failed();
    facts.path.is_link = S_ISLNK(status.st_mode);
    if (facts.path.is_link) {
        facts.link_owner = static_cast<long long>(status.st_uid);
        if (fstatat(dir_fd(dir), name, &status, 0) != 0) {
            if (errno == ELOOP) facts.loop = true;
            return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kDone : failed();
        }
    }
    fill_facts(status, facts.path);
    facts.device = facts.path.kind == PathKind::other;
    facts.owner = static_cast<long long>(status.st_uid);
    facts.mode = static_cast<unsigned>(status.st_mode & 07777);
    return kDone;
}

long sys_open_for_reading_at(const SysDir& dir, const char* name, bool follow_link) {
    const int fd = ::openat(dir_fd(dir), name,
                            O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW));
    return fd >= 0 ? fd : failed();
}

// A run holds its output with a lock on the open file: the lock ends with
// the process however it ends, and the next run removes only a file that
// it can lock itself.
long sys_open_output_at(SysOutput& output, const SysDir& dir, const char* temporary, unsigned mode) {
    output = SysOutput{};
    const auto bits = static_cast<mode_t>(mode & 0666);
#ifdef O_TMPFILE
    const int unnamed = ::openat(dir_fd(dir), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, bits);
    if (unnamed >= 0) {
        flock(unnamed, LOCK_EX | LOCK_NB);
        output.fd = unnamed;
        output.unnamed = true;
        return kDone;
    }
#endif
    const int fd = ::openat(dir_fd(dir), temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, bits);
    if (fd < 0) return errno == EEXIST ? -EAGAIN : failed();
    // Another run may have found the name between its making and the lock,
    // and removed it: then the name is no longer this file.
    struct stat mine, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &mine) != 0 ||
        fstatat(dir_fd(dir), temporary, &named, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_ino != named.st_ino ||
        mine.st_dev != named.st_dev) {
        ::close(fd);
        return -EAGAIN;
    }
    output.fd = fd;
    return kDone;
}

long sys_commit_output_at(SysOutput& output, const SysDir& dir, const char* temporary, const char* target) {
    if (fsync(output.fd) != 0) return failed();
    if (output.unnamed) {
        char self[48];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", output.fd);
        if (linkat(AT_FDCWD, self, dir_fd(dir), temporary, AT_SYMLINK_FOLLOW) != 0) return failed();
        output.unnamed = false;
    }
    if (renameat(dir_fd(dir), temporary, dir_fd(dir), target) != 0) return failed();
    ::close(output.fd);
    output.fd = -1;
    return kDone;
}

void sys_drop_output_at(SysOutput& output, const SysDir& dir, const char* temporary) {
    if (output.fd < 0) return;
    if (!output.unnamed) unlinkat(dir_fd(dir), temporary, 0);
    ::close(output.fd);
    output.fd = -1;
}

long sys_remove_leftover_at(const SysDir& dir, const char* name) {
    struct stat named;
    if (fstatat(dir_fd(dir), name, &named, AT_SYMLINK_NOFOLLOW) != 0) return failed();
    if (!S_ISREG(named.st_mode)) return -EPERM;  // no run makes anything else
    const int fd = ::openat(dir_fd(dir), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return failed();
    // The file opened is the one looked at, and still the one named once
    // locked: else the name is another file's now.
    struct stat opened;
    const auto is_named = [&] {
        return fstatat(dir_fd(dir), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_ino == named.st_ino &&
               opened.st_dev == named.st_dev;
    };
    long answer = fstat(fd, &opened) == 0 && is_named() ? kDone : -EAGAIN;
    if (answer == kDone && flock(fd, LOCK_EX | LOCK_NB) != 0) answer = errno == EWOULDBLOCK ? -EBUSY : failed();
    if (answer == kDone && !is_named()) answer = -EAGAIN;
    if (answer == kDone && unlinkat(dir_fd(dir), name, 0) != 0) answer = failed();
    ::close(fd);
    return answer;
}

// By the file system of the folder its output would be written in: that
// of /dev or /proc (/dev/stdin, /proc/self/fd/3, a name in /dev as the
// working folder), not one mounted below them (/dev/shm).
bool sys_is_system_path(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string folder = !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
    struct stat in, dev, proc;
    if (stat(folder.c_str(), &in) != 0) return false;
    return (stat("/dev", &dev) == 0 && in.st_dev == dev.st_dev) || (stat("/proc", &proc) == 0 && in.st_dev == proc.st_dev);
}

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

// A terminal's window stays when the program ends.
bool sys_console_is_own() { return false; }
void sys_wait_for_key() {}

char sys_path_separator() { return '/'; }
bool sys_is_separator(char c) { return c == '/'; }
bool sys_names_ignore_case() { return false; }

bool sys_expands_wildcards() { return false; }

}  // namespace talvern
