// The system layer on Windows: reading and writing the C run-time's descriptors.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "sys/descriptors.h"
#include "sys/failure.h"
#include "sys/files.h"

namespace talvern {

namespace {

// The run-time's calls take at most this much at once.
constexpr std::size_t kLargestCall = 0x40000000;
unsigned chunk(std::size_t n) { return static_cast<unsigned>(n < kLargestCall ? n : kLargestCall); }

long answer(long result) { return result >= 0 ? result : -static_cast<long>(errno); }

}  // namespace

long sys_failure_of(unsigned long code) {
    switch (code) {
        case ERROR_INVALID_HANDLE: return -EBADF;
        case ERROR_ACCESS_DENIED: return -EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return -ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return -EEXIST;
        case ERROR_SHARING_VIOLATION: return -EBUSY;
        case ERROR_FILENAME_EXCED_RANGE: return -ENAMETOOLONG;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return -ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:             // the reading end closed (Windows)
        case ERROR_PIPE_NOT_CONNECTED:  // the same, as wine says it
            return -EPIPE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return -ENOMEM;
        default: return -EIO;
    }
}

long sys_read(int fd, std::uint8_t* into, std::size_t capacity) { return answer(_read(fd, into, chunk(capacity))); }

long sys_read_at(int fd, std::uint8_t* into, std::size_t n, long long offset) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return -EBADF;
    // The handles read here are synchronous (no FILE_FLAG_OVERLAPPED: a
    // shell's redirections, CreateFileW's below), and for such a handle a
    // read at an offset moves its file pointer to the read's end: so
    // Windows documents it, and wine (8.0) does the same. A handle that is
    // not the program's own cannot be opened again with an offset of its
    // own (ReOpenFile fails on wine's standard input): the caller seeks
    // back before a plain read (descriptors.h).
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    if (ReadFile(handle, into, chunk(n), &got, &at)) return static_cast<long>(got);
    const DWORD code = GetLastError();
    return code == ERROR_HANDLE_EOF ? 0 : sys_failure_of(code);
}

// Through the handle, not the run-time's _write, whose errno for a pipe
// closed at its other end is EINVAL: every failure goes through the one
// mapping above. (The streams are binary: _write would add nothing.)
long sys_write(int fd, const std::uint8_t* bytes, std::size_t n) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return -EBADF;
    DWORD put = 0;
    if (WriteFile(handle, bytes, chunk(n), &put, nullptr)) return static_cast<long>(put);
    return sys_failure_of(GetLastError());
}

// Handles take one buffer a write (WriteFileGather wants whole pages): the
// first run, and the caller goes on with the rest.
long sys_write_runs(int fd, const ByteRun* runs, int count) { return count > 0 ? sys_write(fd, runs[0].bytes, runs[0].n) : 0; }

// The run-time's pipes always block: there is nothing to wait for.
long sys_wait_ready(int, bool) { return -ENOSYS; }

namespace {

// A FILETIME's 100-nanosecond ticks as seconds and nanoseconds.
void set_modified(DescriptorFacts& facts, unsigned long long ticks) {
    facts.modified_seconds = static_cast<long long>(ticks / 10000000u);
    facts.modified_nanoseconds = static_cast<long>(ticks % 10000000u) * 100;
}

void set_changed(DescriptorFacts& facts, unsigned long long ticks) {
    facts.changed_seconds = static_cast<long long>(ticks / 10000000u);
    facts.changed_nanoseconds = static_cast<long>(ticks % 10000000u) * 100;
}

unsigned long long ticks_of(const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The volume of a file known by its final path alone.
constexpr std::uint64_t kVolumeOfPath = ~std::uint64_t{0};

// Which file the handle is, and when its bytes and anything of it last
// changed, from the handle itself. The change time is FILE_BASIC_INFO's
// ChangeTime (wine answers it for a POSIX shell's redirections too: the
// inode's change time). Windows answers the volume serial and the file index; a
// handle that answers neither (wine's, for a POSIX shell's redirections)
// may still answer the file's id, and failing that its final path stands
// for it (a 64-bit FNV-1a hash of its UTF-16 units).
void set_identity(HANDLE handle, DescriptorFacts& facts) {
    FILE_BASIC_INFO basic;
    const bool told = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    if (told) {
        set_modified(facts, static_cast<unsigned long long>(basic.LastWriteTime.QuadPart));
        set_changed(facts, static_cast<unsigned long long>(basic.ChangeTime.QuadPart));
    }
    BY_HANDLE_FILE_INFORMATION file;
    if (GetFileInformationByHandle(handle, &file)) {
        facts.volume = file.dwVolumeSerialNumber;
        facts.index = (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
        if (!told) set_modified(facts, ticks_of(file.ftLastWriteTime));
        return;
    }
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        // 128 bits where ReFS needs them; NTFS's index is the low half.
        std::uint64_t low = 0, high = 0;
        for (int i = 0; i < 8; ++i) low |= static_cast<std::uint64_t>(id.FileId.Identifier[i]) << (8 * i);
        for (int i = 0; i < 8; ++i) high |= static_cast<std::uint64_t>(id.FileId.Identifier[8 + i]) << (8 * i);
        facts.volume = id.VolumeSerialNumber;
        facts.index = low ^ high;
        if (facts.index != 0) return;
    }
    wchar_t path[1024];
    const DWORD units = GetFinalPathNameByHandleW(handle, path, sizeof path / sizeof path[0], FILE_NAME_NORMALIZED);
    if (units == 0 || units >= sizeof path / sizeof path[0]) return;
    std::uint64_t hash = 14695981039346656037ull;
    for (DWORD i = 0; i < units; ++i) hash = (hash ^ static_cast<std::uint16_t>(path[i])) * 1099511628211ull;
    facts.volume = kVolumeOfPath;
    facts.index = hash | 1;  // never 0, which means unknown
}

}  // namespace

long sys_descriptor_facts(int fd, DescriptorFacts& facts) {
    struct _stat64 status;
    if (_fstat64(fd, &status) != 0) return -static_cast<long>(errno);
    const int type = status.st_mode & _S_IFMT;
    facts.kind = type == _S_IFREG ? DescriptorKind::regular : type == _S_IFIFO ? DescriptorKind::stream
                                                                                 : DescriptorKind::device;
    facts.size = facts.kind == DescriptorKind::regular ? status.st_size : 0;
    facts.offset = facts.kind == DescriptorKind::regular ? _lseeki64(fd, 0, SEEK_CUR) : -1;
    facts.volume = 0;
    facts.index = 0;
    facts.modified_seconds = 0;
    facts.modified_nanoseconds = 0;
    facts.changed_seconds = 0;
    facts.changed_nanoseconds = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (facts.kind == DescriptorKind::regular && handle != INVALID_HANDLE_VALUE) set_identity(handle, facts);
    return kDone;
}

bool sys_is_terminal(int fd) {
    DWORD mode;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

long sys_seek(int fd, long long offset) { return _lseeki64(fd, offset, SEEK_SET) < 0 ? -static_cast<long>(errno) : kDone; }

void sys_use_binary(int fd) { _setmode(fd, _O_BINARY); }

void sys_close(int fd) { _close(fd); }

}  // namespace talvern
