// What an add reads: the copies of messages in one tagged file or log (a
// log converted on the way, in memory), and the inputs a folder gives.
// The one place the archive meets the conversion and the folder listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/copy.h"
#include "base/settings.h"
#include "run/first_block.h"
#include "tagged/tagged_reader.h"

namespace talvern {

struct CopyEvents {
    void* context;
    void (*take)(void* context, const MessageCopy& copy);         // a frame closed by "#E"
    void (*broken)(void* context, BrokenFrame how, long long line);  // its copy is not taken
};

struct InputRead {
    int error;        // errno of a failed open or read, or 0
    bool changed;     // the file changed while it was read
    long long size;   // as it was read
    long long modified;
    std::uint64_t digest;  // of its bytes
};

// Reads `path` (a tagged file where `tagged`, else a log converted with
// `settings`) and gives each copy to `events`.
InputRead read_copies(const char* path, bool tagged, const Settings& settings, const CopyEvents& events);

// What the first block of the log at `path` shows (none where it cannot
// be read: the read says so).
InputSign first_block_sign(const char* path);

// The size and change time of a file, or false where it is not a file.
bool file_facts(const char* path, long long& size, long long& modified, bool& is_folder);

// A name ending in .tag, in any case.
bool is_tagged_name(const char* name);

// The inputs of a folder and its subfolders, in name order: its tagged
// files, and its logs without a tagged file of their output's name beside
// them. Answers 0 or -errno of the first folder that could not be listed.
long folder_inputs(const std::string& folder, std::vector<std::string>& paths);

}  // namespace talvern
