// Files and folders by name: what a path is, folder listings, making a
// folder, opening a file for reading.
//
// Names are UTF-8 on Windows (turned into UTF-16 here, long paths
// included) and bytes elsewhere. Calls answer as failure.h says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// The longest path the program handles, in bytes with its NUL.
constexpr std::size_t kMaxPathBytes = 16384;

enum class PathKind : std::uint8_t { missing, file, folder, other };

struct PathFacts {
    PathKind kind;
    bool is_link;          // the name itself is a symbolic link (or a reparse point)
    long long size;        // of a file
    long long modified;    // nanoseconds since 1970, of a file
    std::uint64_t volume;  // with `index`: which file it is, as
    std::uint64_t index;   // sys_descriptor_facts tells it
};

// Answers 0 and fills `facts` for `path`, links followed (a dangling link:
// kind missing, is_link true; a loop of links: -ELOOP); or -errno where it
// cannot be looked at (a
// path that does not exist answers 0 with kind missing).
long sys_path_facts(const char* path, PathFacts& facts);

// The entries of one folder, "." and ".." left out.
struct SysFolder {
    void* handle = nullptr;
    bool has_first = false;  // Windows: the first entry came with the opening
    bool hidden = false;     // the entry last given is marked hidden (Windows)
    unsigned char storage[1200];  // the system's record of an entry
    char name[1024];         // the entry last given, NUL-terminated
};

long sys_open_folder(SysFolder& folder, const char* path);
// Answers 1 with the next entry's name in `folder.name`, 0 after the last,
// or -errno.
long sys_next_in_folder(SysFolder& folder);
void sys_close_folder(SysFolder& folder);

// Makes the folder `path` (its parent exists); answers 0, -EEXIST where
// something of that name is there, or -errno.
long sys_make_folder(const char* path);

// Opens a file for reading; answers its descriptor, or -errno.
long sys_open_for_reading(const char* path);
void sys_close(int fd);

// Answers the process's number, for names no other process makes.
unsigned long sys_process_id();

}  // namespace talvern

namespace talvern {

// The separator the system writes between a folder and its entries ('\\'
// on Windows), and whether a byte separates them ('/' everywhere).
char sys_path_separator();
bool sys_is_separator(char c);

// Answers whether the system's file names ignore case (Windows).
bool sys_names_ignore_case();

// Answers whether a program expands the wildcards of its command line
// itself, the shell handing them over as typed (Windows).
bool sys_expands_wildcards();

}  // namespace talvern
