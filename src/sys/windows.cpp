// The system layer on Windows: the C run-time's descriptors, and the
// system's own threads, slim reader/writer locks and condition variables.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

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

static_assert(sizeof(HANDLE) <= sizeof(SysThread::handle), "a thread's handle fits its record");
static_assert(sizeof(SRWLOCK) <= sizeof(SysLock::storage), "a lock fits its record");
static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(SysCondition::storage), "a condition fits its record");

HANDLE& handle_of(SysThread& thread) { return *std::launder(reinterpret_cast<HANDLE*>(thread.handle)); }
SRWLOCK& srw_of(SysLock& lock) { return *std::launder(reinterpret_cast<SRWLOCK*>(lock.storage)); }
CONDITION_VARIABLE& cv_of(SysCondition& condition) {
    return *std::launder(reinterpret_cast<CONDITION_VARIABLE*>(condition.storage));
}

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

namespace {

// Answers how many bytes at the end of `utf8` begin a character that they
// do not hold whole (0 to 3).
std::size_t cut_off_at_end(const std::uint8_t* utf8, std::size_t n) {
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const std::uint8_t byte = utf8[n - back];
        if ((byte & 0xC0) == 0x80) continue;  // 10xxxxxx: inside a character
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

// The console's own code page would read UTF-8 bytes as its characters (as
// code page 932, say): the console is given the characters themselves.
long sys_write_for_person(int fd, const std::uint8_t* utf8, std::size_t n) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return sys_write(fd, utf8, n);
    const std::size_t whole = n - cut_off_at_end(utf8, n);
    // A piece at a time, each ending on a character's end where one is near.
    constexpr std::size_t kPiece = 1024;
    wchar_t units[kPiece];
    for (std::size_t at = 0; at < whole;) {
        std::size_t end = whole - at > kPiece ? at + kPiece : whole;
        for (std::size_t back = 0; back < 3 && end < whole && end > at + 1 && (utf8[end] & 0xC0) == 0x80; ++back) --end;
        const int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(utf8 + at),
                                              static_cast<int>(end - at), units, static_cast<int>(kPiece));
        if (count <= 0) return sys_failure_of(GetLastError());
        for (int done = 0; done < count;) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, units + done, static_cast<DWORD>(count - done), &written, nullptr))
                return sys_failure_of(GetLastError());
            if (written == 0) return -EIO;
            done += static_cast<int>(written);
        }
        at = end;
    }
    return static_cast<long>(whole);
}

SysCommands sys_commands() { return SysCommands::windows; }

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

int sys_usable_processors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

// Windows has no count of the threads ready to run.
int sys_free_processors() { return sys_usable_processors(); }

// A job object's CPU rate is not read: Windows has no control groups.
long long sys_cpu_quota_millis() { return 0; }
long long sys_cgroup_quota_millis(const char*, std::size_t) { return 0; }

// Windows keeps no account of the time a thread waited for a processor.
void sys_open_wait_meter(SysWaitMeter& meter) { meter.handle = -1; }
void sys_close_wait_meter(SysWaitMeter& meter) { meter.handle = -1; }
bool sys_read_wait_meter(SysWaitMeter&, SysThreadTimes&) { return false; }

bool sys_reports_arm_neon() {
#if defined(_M_ARM) || defined(__arm__)
    return IsProcessorFeaturePresent(PF_ARM_NEON_INSTRUCTIONS_AVAILABLE) != 0;
#else
    return false;
#endif
}

// Files and folders by name: UTF-8 names turned into UTF-16, in the long
// form ("\\?\C:\...", "\\?\UNC\server\...") that reaches past 260 characters.

namespace {

constexpr DWORD kWide = 32768;

// A name's UTF-16 long form in `out` (kWide units); answers false where it
// does not fit.
bool wide_path(const char* path, wchar_t* out) {
    static thread_local wchar_t given[kWide];
    static thread_local wchar_t full[kWide];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, given, static_cast<int>(kWide)) <= 0) return false;
    if (given[0] == L'\\' && given[1] == L'\\' && given[2] == L'?' && given[3] == L'\\') {
        std::memcpy(out, given, sizeof given);
        return true;
    }
    const DWORD n = GetFullPathNameW(given, kWide, full, nullptr);
    if (n == 0 || n >= kWide - 8) return false;
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* opening = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const std::size_t m = unc ? 7 : 4;
    std::memcpy(out, opening, m * sizeof(wchar_t));
    std::memcpy(out + m, unc ? full + 1 : full, (n + 1 - (unc ? 1 : 0)) * sizeof(wchar_t));
    return true;
}

wchar_t* first_wide() {
    static thread_local wchar_t path[kWide];
    return path;
}

wchar_t* second_wide() {
    static thread_local wchar_t path[kWide];
    return path;
}

long last_failure() { return sys_failure_of(GetLastError()); }

// FILETIME counts 100 ns from 1601.
long long ns_since_1970(const FILETIME& time) {
    const long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

long sys_path_facts(const char* path, PathFacts& facts) {
    facts = PathFacts{PathKind::missing, false, 0, 0, 0, 0};
    wchar_t* wide = first_wide();
    if (!wide_path(path, wide)) return -ENAMETOOLONG;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? kDone : sys_failure_of(code);
    }
    facts.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return facts.is_link && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? kDone : sys_failure_of(code);
    }
    BY_HANDLE_FILE_INFORMATION file;
    const bool known = GetFileInformationByHandle(handle, &file) != 0;
    const long failure = known ? kDone : last_failure();
    CloseHandle(handle);
    if (!known) return failure;
    facts.kind = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
    facts.size = (static_cast<long long>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
    facts.modified = ns_since_1970(file.ftLastWriteTime);
    facts.volume = file.dwVolumeSerialNumber;
    facts.index = (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
    return kDone;
}

static_assert(sizeof(WIN32_FIND_DATAW) <= sizeof(SysFolder::storage), "an entry fits its record");

long sys_open_folder(SysFolder& folder, const char* path) {
    wchar_t* wide = first_wide();
    if (!wide_path(path, wide)) return -ENAMETOOLONG;
    std::size_t n = wcslen(wide);
    if (n + 3 >= kWide) return -ENAMETOOLONG;
    if (wide[n - 1] != L'\\') wide[n++] = L'\\';
    wide[n++] = L'*';
    wide[n] = 0;
    auto* entry = ::new (folder.storage) WIN32_FIND_DATAW;
    const HANDLE handle = FindFirstFileExW(wide, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) return last_failure();
    folder.handle = handle;
    folder.has_first = true;
    return kDone;
}

long sys_next_in_folder(SysFolder& folder) {
    auto* entry = std::launder(reinterpret_cast<WIN32_FIND_DATAW*>(folder.storage));
    for (;;) {
        if (!folder.has_first && !FindNextFileW(folder.handle, entry)) {
            return GetLastError() == ERROR_NO_MORE_FILES ? 0 : last_failure();
        }
        folder.has_first = false;
        const wchar_t* name = entry->cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
        if (WideCharToMultiByte(CP_UTF8, 0, name, -1, folder.name, sizeof folder.name, nullptr, nullptr) <= 0)
            return -ENAMETOOLONG;
        folder.hidden = (entry->dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        return 1;
    }
}

void sys_close_folder(SysFolder& folder) {
    if (folder.handle) FindClose(folder.handle);
    folder.handle = nullptr;
}

long sys_make_folder(const char* path) {
    wchar_t* wide = first_wide();
    if (!wide_path(path, wide)) return -ENAMETOOLONG;
    return CreateDirectoryW(wide, nullptr) ? kDone : last_failure();
}

long sys_open_for_reading(const char* path) {
    wchar_t* wide = first_wide();
    if (!wide_path(path, wide)) return -ENAMETOOLONG;
    const HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_failure();
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd >= 0 ? fd : -EMFILE;
}

void sys_close(int fd) { _close(fd); }

unsigned long sys_process_id() { return GetCurrentProcessId(); }

// Windows has no call that starts a file's write-back without waiting:
// the commit's flush does it all.
void sys_start_write_back(const SysOutput&, long long, long long) {}


// Files and folders relative to an open folder: the folder is held open
// without sharing its deletion, so that it can be neither moved nor
// removed while held, and its entries are reached by its full path.

namespace {

// A run holds its output open without sharing its deletion: no other run
// can remove it, and the system closes it however the run ends.
long open_output_named(SysOutput& output, const char* temporary) {
    output = SysOutput{};
    wchar_t* wide = first_wide();
    if (!wide_path(temporary, wide)) return -ENAMETOOLONG;
    const HANDLE handle = CreateFileW(wide, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const long failure = last_failure();
        return failure == -EEXIST ? -EAGAIN : failure;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(wide);
        return -EMFILE;
    }
    output.fd = fd;
    output.handle = handle;
    return kDone;
}

long commit_output_named(SysOutput& output, const char* temporary, const char* target) {
    if (!FlushFileBuffers(output.handle)) return last_failure();
    wchar_t* to = second_wide();
    if (!wide_path(target, to)) return -ENAMETOOLONG;
    const std::size_t n = wcslen(to);
    static thread_local unsigned char record[sizeof(FILE_RENAME_INFO) + kWide * sizeof(wchar_t)];
    auto* rename = ::new (record) FILE_RENAME_INFO{};
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(n * sizeof(wchar_t));
    std::memcpy(rename->FileName, to, (n + 1) * sizeof(wchar_t));
    if (SetFileInformationByHandle(output.handle, FileRenameInfo, rename,
                                   static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + n * sizeof(wchar_t)))) {
        _close(output.fd);
        output.fd = -1;
        return kDone;
    }
    // Where the file system cannot rename an open file: closed, then moved.
    _close(output.fd);
    output.fd = -1;
    wchar_t* from = first_wide();
    if (!wide_path(temporary, from)) return -ENAMETOOLONG;
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return kDone;
    const long failure = last_failure();
    DeleteFileW(from);
    return failure;
}

void drop_output_named(SysOutput& output, const char* temporary) {
    if (output.fd < 0) return;
    FILE_DISPOSITION_INFO gone{TRUE};
    const bool marked = SetFileInformationByHandle(output.handle, FileDispositionInfo, &gone, sizeof gone) != 0;
    _close(output.fd);
    output.fd = -1;
    wchar_t* wide = first_wide();
    if (!marked && wide_path(temporary, wide)) DeleteFileW(wide);
}

HANDLE dir_handle(const SysDir& dir) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(dir.handle)); }

// The entry `name` of `dir`, as a path this layer's calls take.
std::string entry_path(const SysDir& dir, const char* name) {
    std::string path = dir.path ? dir.path : "";
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    return path;
}

char* copied(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Opens the folder whose long form is in `wide`; a reparse point is
// refused where `follow` is false.
long hold_folder(SysDir& dir, const wchar_t* wide, bool follow) {
    dir = SysDir{};
    const HANDLE handle = CreateFileW(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_failure();
    BY_HANDLE_FILE_INFORMATION file;
    long failure = kDone;
    if (!GetFileInformationByHandle(handle, &file)) {
        failure = last_failure();
    } else if (!(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        failure = -ENOTDIR;
    } else if (!follow && (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        failure = -ELOOP;
    }
    static thread_local char utf8[kWide * 3];
    if (failure == kDone &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, static_cast<int>(sizeof utf8), nullptr, nullptr) <= 0)
        failure = -ENAMETOOLONG;
    if (failure == kDone && !(dir.path = copied(utf8))) failure = -ENOMEM;
    if (failure != kDone) {
        CloseHandle(handle);
        return failure;
    }
    dir.handle = static_cast<long long>(reinterpret_cast<intptr_t>(handle));
    return kDone;
}

}  // namespace

long sys_open_dir(SysDir& dir, const char* path) {
    wchar_t* wide = first_wide();
    if (!wide_path(path, wide)) return -ENAMETOOLONG;
    return hold_folder(dir, wide, true);
}

long sys_open_dir_at(SysDir& dir, const SysDir& parent, const char* name) {
    wchar_t* wide = first_wide();
    if (!wide_path(entry_path(parent, name).c_str(), wide)) return -ENAMETOOLONG;
    return hold_folder(dir, wide, false);
}

long sys_make_dir_at(const SysDir& parent, const char* name) { return sys_make_folder(entry_path(parent, name).c_str()); }

long sys_copy_dir(SysDir& copy, const SysDir& dir) {
    copy = SysDir{};
    HANDLE handle;
    if (!DuplicateHandle(GetCurrentProcess(), dir_handle(dir), GetCurrentProcess(), &handle, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return last_failure();
    copy.path = copied(dir.path ? dir.path : "");
    if (!copy.path) {
        CloseHandle(handle);
        return -ENOMEM;
    }
    copy.handle = static_cast<long long>(reinterpret_cast<intptr_t>(handle));
    return kDone;
}

void sys_close_dir(SysDir& dir) {
    if (dir.handle != -1) CloseHandle(dir_handle(dir));
    delete[] dir.path;
    dir = SysDir{};
}

long sys_dir_identity(const SysDir& dir, std::uint64_t& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION file;
    if (!GetFileInformationByHandle(dir_handle(dir), &file)) return last_failure();
    volume = file.dwVolumeSerialNumber;
    index = (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
    return kDone;
}

long sys_list_dir(SysFolder& listing, const SysDir& dir) { return sys_open_folder(listing, dir.path ? dir.path : ""); }

// Windows keeps no owner a link rule could use: links are followed as now.
long sys_entry_facts(const SysDir& dir, const char* name, EntryFacts& facts) {
    facts = EntryFacts{PathFacts{PathKind::missing, false, 0, 0, 0, 0}, false, false, -1, -1, 0777};
    const long looked = sys_path_facts(entry_path(dir, name).c_str(), facts.path);
    facts.device = facts.path.kind == PathKind::other;
    return looked;
}

long sys_open_for_reading_at(const SysDir& dir, const char* name, bool) {
    return sys_open_for_reading(entry_path(dir, name).c_str());
}

long sys_open_output_at(SysOutput& output, const SysDir& dir, const char* temporary, unsigned) {
    return open_output_named(output, entry_path(dir, temporary).c_str());
}

long sys_commit_output_at(SysOutput& output, const SysDir& dir, const char* temporary, const char* target) {
    return commit_output_named(output, entry_path(dir, temporary).c_str(), entry_path(dir, target).c_str());
}

void sys_drop_output_at(SysOutput& output, const SysDir& dir, const char* temporary) {
    drop_output_named(output, entry_path(dir, temporary).c_str());
}

long sys_remove_leftover_at(const SysDir& dir, const char* name) {
    const std::string path = entry_path(dir, name);
    wchar_t* wide = first_wide();
    if (!wide_path(path.c_str(), wide)) return -ENAMETOOLONG;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return -EPERM;  // no run makes one
    return DeleteFileW(wide) ? kDone : last_failure();
}

// The devices' own namespace ("\\.\").
bool sys_is_system_path(const char* path) {
    return path[0] == '\\' && path[1] == '\\' && path[2] == '.' && path[3] == '\\';
}

char sys_path_separator() { return '\\'; }
bool sys_is_separator(char c) { return c == '/' || c == '\\'; }
bool sys_names_ignore_case() { return true; }

bool sys_expands_wildcards() { return true; }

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

// A console that lists no process but this one was opened for it (by the
// Explorer, or by files dropped onto the program) and closes with it.
bool sys_console_is_own() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void sys_wait_for_key() {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return;
    FlushConsoleInputBuffer(in);
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputW(in, &record, 1, &got) && got == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    CloseHandle(in);
}

}  // namespace talvern
