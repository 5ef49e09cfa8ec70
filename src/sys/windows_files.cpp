// The system layer on Windows: files and folders.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "sys/descriptors.h"
#include "sys/failure.h"
#include "sys/files.h"
#include "sys/folders.h"

namespace talvern {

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

// Windows has no flush of many files at once that a user may call: each
// file is flushed as it is put.
long sys_put_file_at(const SysDir& dir, const char* temporary, const char* target, const void* bytes, std::size_t n) {
    SysOutput output;
    if (const long opened = sys_open_output_at(output, dir, temporary, 0666)) return opened;
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    long failed = kDone;
    while (done < n) {
        const long wrote = sys_write(output.fd, at + done, n - done);
        if (wrote == -EINTR) continue;
        if (wrote <= 0) {
            failed = wrote < 0 ? wrote : -EIO;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (failed == kDone) failed = sys_commit_output_at(output, dir, temporary, target);
    if (failed != kDone) sys_drop_output_at(output, dir, temporary);
    return failed;
}

long sys_flush_files(const SysDir&) { return kDone; }
// (Each file put was written through before its rename.)
long sys_flush_entries_at(const SysDir&, const char* const*, std::size_t) { return kDone; }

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

}  // namespace talvern
