// talvern_time_command IN OUT COMMAND [ARG...]: runs COMMAND with standard
// input from IN and standard output to OUT, and prints its wall seconds,
// peak resident set size in KiB and CPU seconds (user and system, all its
// threads) on standard error: "0.123456 1536 0.130000". Exits
// 1 when the command could not be run or did not exit with status 0.
//
// The peak is read where Linux has it exact: the kernel keeps a process's
// resident count in per-CPU parts and sums them only roughly for
// getrusage(), so ru_maxrss of a run with threads can be off by some
// hundred KiB from one run to the next. /proc/PID/status sums them: its
// VmHWM is read every millisecond while the command runs, and the larger
// of the last reading and ru_maxrss is the peak.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

// The command's VmHWM in KiB so far, or 0 where it cannot be read.
long peak_so_far(pid_t child) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/status", static_cast<long>(child));
    std::FILE* status = std::fopen(path, "r");
    if (status == nullptr) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: talvern_time_command IN OUT COMMAND [ARG...]\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("talvern_time_command");
        return 1;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in, 0);
        dup2(out, 1);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    long peak = 0;
#ifdef SYS_pidfd_open
    const int exit_seen = child < 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
    const int exit_seen = -1;
#endif
    for (;;) {
        const pid_t done = child < 0 ? -1 : wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (done < 0) {
            std::perror("talvern_time_command");
            return 1;
        }
        const long now = peak_so_far(child);
        if (now > 0) peak = now;
        // Woken at once by the command's exit where the system has pidfds,
        // so that the wall time is not rounded up to the millisecond.
        if (exit_seen < 0) {
            const timespec millisecond{0, 1000000};
            nanosleep(&millisecond, nullptr);
        } else {
            pollfd exited{exit_seen, POLLIN, 0};
            poll(&exited, 1, 1);
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(stderr, "%.6f %ld %.6f\n", seconds, usage.ru_maxrss > peak ? usage.ru_maxrss : peak, cpu);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
