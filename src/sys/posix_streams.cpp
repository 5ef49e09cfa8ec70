// The system layer on POSIX systems: reading and writing descriptors.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstddef>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "sys/descriptors.h"
#include "sys/files.h"
#include "sys/failure.h"
#include "sys/posix_answer.h"

namespace talvern {

long sys_failure_of(unsigned long code) { return -static_cast<long>(code); }

long sys_read(int fd, std::uint8_t* into, std::size_t capacity) { return posix_answer(::read(fd, into, capacity)); }

long sys_read_at(int fd, std::uint8_t* into, std::size_t n, long long offset) {
    return posix_answer(::pread(fd, into, n, static_cast<off_t>(offset)));
}

long sys_write(int fd, const std::uint8_t* bytes, std::size_t n) { return posix_answer(::write(fd, bytes, n)); }

long sys_write_runs(int fd, const ByteRun* runs, int count) {
    static_assert(kMaxByteRuns <= IOV_MAX, "writev takes every run at once");
    iovec vectors[kMaxByteRuns];
    for (int k = 0; k < count; ++k) vectors[k] = iovec{const_cast<std::uint8_t*>(runs[k].bytes), runs[k].n};
    return posix_answer(::writev(fd, vectors, count));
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

void sys_close(int fd) { ::close(fd); }

}  // namespace talvern
