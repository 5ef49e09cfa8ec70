// The system layer on POSIX systems: the processors a run may use, its quota
// and the time its threads wait for one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstddef>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#if defined(__arm__) && defined(__linux__)
#include <sys/auxv.h>
#endif

#include "sys/processor.h"
#include "sys/threads.h"

namespace talvern {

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

}  // namespace talvern
