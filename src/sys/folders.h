// Files and folders relative to an open folder: a folder is opened once
// and each of its entries is reached through it, so that no name is looked
// up twice on its way from the walk to the output put in place, and a
// path may be longer than the system's calls take whole.
//
// Names are UTF-8 on Windows and bytes elsewhere; an entry's name has no
// separator in it. Calls answer as failure.h says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sys/files.h"

namespace talvern {

// An open folder: a descriptor (POSIX) or a handle that keeps the folder
// from being moved or removed while it is held, with its full path
// (Windows).
struct SysDir {
    long long handle = -1;
    char* path = nullptr;  // Windows: the folder's full path
};

// Opens the folder `path`, links followed: a folder the user named.
long sys_open_dir(SysDir& dir, const char* path);
// Opens the folder `name` in `parent`; a link is not followed (-ELOOP).
long sys_open_dir_at(SysDir& dir, const SysDir& parent, const char* name);
// Makes the folder `name` in `parent`: 0, -EEXIST where there is one, or
// -errno.
long sys_make_dir_at(const SysDir& parent, const char* name);
// A second hold on the same folder, closed on its own.
long sys_copy_dir(SysDir& copy, const SysDir& dir);
void sys_close_dir(SysDir& dir);
// Which folder `dir` is, as sys_descriptor_facts tells a file.
long sys_dir_identity(const SysDir& dir, std::uint64_t& volume, std::uint64_t& index);

// Lists the entries of `dir` with sys_next_in_folder and sys_close_folder.
long sys_list_dir(SysFolder& listing, const SysDir& dir);

// What an entry is, its name itself looked at first: a link is then
// followed once to say what it leads to.
struct EntryFacts {
    PathFacts path;       // of what the name leads to (a dangling link: missing)
    bool loop;            // a link in a loop of links
    bool device;          // a FIFO, a socket, a device (kind other)
    long long link_owner;  // the owner of the link itself, or -1 (none, or unknown)
    long long owner;       // the owner of the file, or -1 where the system has none
    unsigned mode;         // the permission bits of the file (0777 where the system has none)
};

// Answers 0 and fills `facts` for `name` in `dir`, or -errno.
long sys_entry_facts(const SysDir& dir, const char* name, EntryFacts& facts);

// Opens `name` in `dir` for reading; a link is followed only where
// `follow_link`, else -ELOOP. Answers the descriptor or -errno.
long sys_open_for_reading_at(const SysDir& dir, const char* name, bool follow_link);

// An output being written: `fd` writes it. While a run holds it, no other
// run removes it.
struct SysOutput {
    int fd = -1;
    bool unnamed = false;    // a file without a name yet (Linux: O_TMPFILE)
    void* handle = nullptr;  // Windows: the file's own handle
};

// Opens a new, empty output in `dir`: without a name where the file
// system has such files, else under `temporary` (an entry of `dir` that no
// other run uses). It has no permission bits beyond `mode` (the umask on
// top; on Windows the folder's inherited rights). Answers 0, -EAGAIN where
// another run took `temporary` meanwhile (try another name), or -errno.
long sys_open_output_at(SysOutput& output, const SysDir& dir, const char* temporary, unsigned mode);

// Writes the output through to the disk and puts it at the entry `target`
// of `dir`, in place of what was there (an unnamed file passes through
// `temporary`); answers 0 or -errno (then the output is still open, for
// sys_drop_output_at).
long sys_commit_output_at(SysOutput& output, const SysDir& dir, const char* temporary, const char* target);

// Starts writing the output's `bytes` from `offset` to the disk and
// answers at once, so that the flush at the commit has little left to
// wait for; where the system has no such call, does nothing. Errors come
// at the commit.
void sys_start_write_back(const SysOutput& output, long long offset, long long bytes);

// Puts `n` bytes at the entry `target` of `dir` whole: written under
// `temporary` (an entry no other run uses), then renamed over `target`, so
// that a reader meets the old file or the new one. Where the system can
// make many files durable at once, the bytes are not yet flushed:
// sys_flush_files does it for all of them. Answers 0 or -errno (then
// `temporary` is removed).
long sys_put_file_at(const SysDir& dir, const char* temporary, const char* target, const void* bytes, std::size_t n);

// Writes through to the disk every file put on the file system that holds
// `dir`. Answers 0 or -errno.
long sys_flush_files(const SysDir& dir);

// Writes through to the disk the `n` entries `names` of `dir` (files put
// there) and the folder itself: all their writes started first, then each
// waited for, where one flush of the whole file system would also wait for
// every other file's. Answers 0 or -errno.
long sys_flush_entries_at(const SysDir& dir, const char* const* names, std::size_t n);

// Closes the output and removes it (or its `temporary` name).
void sys_drop_output_at(SysOutput& output, const SysDir& dir, const char* temporary);

// Removes the entry `name` of `dir` left by a run that ended before its
// output was in place: answers 0, -EBUSY where a running run still holds
// it, or -errno. Only a regular file is removed, and a link never opened.
long sys_remove_leftover_at(const SysDir& dir, const char* name);

// Answers whether a path the user gave is one of the system's own devices
// or processes, in a folder no output belongs in (/dev, /proc): such a file
// is read, its output written to standard output.
bool sys_is_system_path(const char* path);

}  // namespace talvern
