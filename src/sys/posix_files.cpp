// The system layer on POSIX systems: files and folders.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdint>
#include <cstddef>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/failure.h"
#include "sys/files.h"
#include "sys/folders.h"
#include "sys/posix_answer.h"

namespace talvern {

// Files and folders by name.

namespace {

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
    if (lstat(path, &status) != 0) return errno == ENOENT || errno == ENOTDIR ? kDone : posix_failed();
    facts.is_link = S_ISLNK(status.st_mode);
    if (facts.is_link && stat(path, &status) != 0) return errno == ENOENT ? kDone : posix_failed();
    fill_facts(status, facts);
    return kDone;
}

long sys_open_folder(SysFolder& folder, const char* path) {
    DIR* listing = opendir(path);
    if (!listing) return posix_failed();
    folder.handle = listing;
    return kDone;
}

long sys_next_in_folder(SysFolder& folder) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(static_cast<DIR*>(folder.handle));
        if (!entry) return errno ? posix_failed() : 0;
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

long sys_make_folder(const char* path) { return mkdir(path, 0777) == 0 ? kDone : posix_failed(); }

long sys_open_for_reading(const char* path) {
    // Not blocking on a FIFO's writer; the reads wait for a non-blocking
    // descriptor by themselves.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? fd : posix_failed();
}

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
    if (fd < 0) return posix_failed();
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
    return mkdirat(dir_fd(parent), name, 0777) == 0 ? kDone : posix_failed();
}

long sys_copy_dir(SysDir& copy, const SysDir& dir) { return open_dir_answer(copy, fcntl(dir_fd(dir), F_DUPFD_CLOEXEC, 0)); }

void sys_close_dir(SysDir& dir) {
    if (dir.handle >= 0) ::close(dir_fd(dir));
    dir.handle = -1;
}

long sys_dir_identity(const SysDir& dir, std::uint64_t& volume, std::uint64_t& index) {
    struct stat status;
    if (fstat(dir_fd(dir), &status) != 0) return posix_failed();
    volume = static_cast<std::uint64_t>(status.st_dev);
    index = static_cast<std::uint64_t>(status.st_ino);
    return kDone;
}

long sys_list_dir(SysFolder& listing, const SysDir& dir) {
    // The listing reads its own copy: closing it leaves `dir` open.
    const int fd = fcntl(dir_fd(dir), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return posix_failed();
    DIR* entries = fdopendir(fd);
    if (!entries) {
        const long failure = posix_failed();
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
        return errno == ENOENT || errno == ENOTDIR ? kDone : posix_failed();
    facts.path.is_link = S_ISLNK(status.st_mode);
    if (facts.path.is_link) {
        facts.link_owner = static_cast<long long>(status.st_uid);
        if (fstatat(dir_fd(dir), name, &status, 0) != 0) {
            if (errno == ELOOP) facts.loop = true;
            return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kDone : posix_failed();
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
    return fd >= 0 ? fd : posix_failed();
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
    if (fd < 0) return errno == EEXIST ? -EAGAIN : posix_failed();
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

long sys_put_file_at(const SysDir& dir, const char* temporary, const char* target, const void* bytes, std::size_t n) {
    const int fd = ::openat(dir_fd(dir), temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return posix_failed();
    const auto* at = static_cast<const char*>(bytes);
    std::size_t left = n;
    long failed = kDone;
    while (left > 0 && failed == kDone) {
        const ssize_t wrote = ::write(fd, at, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) failed = posix_failed();
        if (wrote == 0) failed = -EIO;
        if (wrote <= 0) break;
        at += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0 && failed == kDone) failed = posix_failed();
    if (failed == kDone && renameat(dir_fd(dir), temporary, dir_fd(dir), target) != 0) failed = posix_failed();
    if (failed != kDone) unlinkat(dir_fd(dir), temporary, 0);
    return failed;
}

// One flush of the whole file system (Linux) costs one journal commit,
// where a flush of each file costs one each.
long sys_flush_files(const SysDir& dir) {
#ifdef __linux__
    return syncfs(dir_fd(dir)) == 0 ? kDone : posix_failed();
#else
    (void)dir;
    sync();
    return kDone;
#endif
}

long sys_flush_entries_at(const SysDir& dir, const char* const* names, std::size_t n) {
    long failed = kDone;
    // In groups, so the descriptors held stay few.
    constexpr std::size_t kGroup = 64;
    int fds[kGroup];
    for (std::size_t first = 0; first < n; first += kGroup) {
        const std::size_t count = n - first < kGroup ? n - first : kGroup;
        for (std::size_t k = 0; k < count; ++k) {
            fds[k] = ::openat(dir_fd(dir), names[first + k], O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            if (fds[k] < 0 && failed == kDone) failed = posix_failed();
#ifdef __linux__
            if (fds[k] >= 0) (void)sync_file_range(fds[k], 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (fds[k] < 0) continue;
            if (fdatasync(fds[k]) != 0 && failed == kDone) failed = posix_failed();
            ::close(fds[k]);
        }
    }
    if (fsync(dir_fd(dir)) != 0 && failed == kDone) failed = posix_failed();
    return failed;
}

long sys_commit_output_at(SysOutput& output, const SysDir& dir, const char* temporary, const char* target) {
    if (fsync(output.fd) != 0) return posix_failed();
    if (output.unnamed) {
        char self[48];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", output.fd);
        if (linkat(AT_FDCWD, self, dir_fd(dir), temporary, AT_SYMLINK_FOLLOW) != 0) return posix_failed();
        output.unnamed = false;
    }
    if (renameat(dir_fd(dir), temporary, dir_fd(dir), target) != 0) return posix_failed();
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
    if (fstatat(dir_fd(dir), name, &named, AT_SYMLINK_NOFOLLOW) != 0) return posix_failed();
    if (!S_ISREG(named.st_mode)) return -EPERM;  // no run makes anything else
    const int fd = ::openat(dir_fd(dir), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return posix_failed();
    // The file opened is the one looked at, and still the one named once
    // locked: else the name is another file's now.
    struct stat opened;
    const auto is_named = [&] {
        return fstatat(dir_fd(dir), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_ino == named.st_ino &&
               opened.st_dev == named.st_dev;
    };
    long answer = fstat(fd, &opened) == 0 && is_named() ? kDone : -EAGAIN;
    if (answer == kDone && flock(fd, LOCK_EX | LOCK_NB) != 0) answer = errno == EWOULDBLOCK ? -EBUSY : posix_failed();
    if (answer == kDone && !is_named()) answer = -EAGAIN;
    if (answer == kDone && unlinkat(dir_fd(dir), name, 0) != 0) answer = posix_failed();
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

char sys_path_separator() { return '/'; }
bool sys_is_separator(char c) { return c == '/'; }
bool sys_names_ignore_case() { return false; }
bool sys_expands_wildcards() { return false; }

}  // namespace talvern
