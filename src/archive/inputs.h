// What an add reads: the copies of messages in one tagged file or log (a
// log converted on the way, in memory), and the inputs a folder gives.
// The one place the archive meets the conversion and the folder listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/copy.h"
#include "base/settings.h"
#include "io/input_change.h"
#include "run/first_block.h"
#include "tagged/tagged_reader.h"

namespace talvern {

struct CopyEvents {
    void* context;
    void (*take)(void* context, const MessageCopy& copy);         // a frame closed by "#E"
    void (*broken)(void* context, BrokenFrame how, long long line);  // its copy is not taken
};

struct InputRead {
    int read_error;   // errno of a failed open or read, or 0
    bool not_opened;  // the error is the open's
    int write_error;  // errno of a failed write of the conversion's output, or 0
    // What became of the file while it was read (the conversion's verdict:
    // growth alone is none, and what grew is not read).
    InputVerdict change;
    long long size;   // by its name, as it stood when the read began
    long long modified;
    std::uint64_t digest;  // of its bytes
};

// What reading inputs one after another needs (large: a read's block, its
// reader and copy, the conversion's buffers once the first log needs them),
// the caller's, for one input at a time: new_input_reading, and
// delete_input_reading when done (null where there is no memory).
struct InputReading;
InputReading* new_input_reading();
void delete_input_reading(InputReading* reading);

// Reads `path` (a tagged file where `tagged`, else a log converted with
// `settings`, in memory, as one stream) and gives each copy to `events`.
InputRead read_copies(InputReading& reading, const char* path, bool tagged, const Settings& settings,
                      const CopyEvents& events);

// What the first block of the log at `path` shows (none where it cannot
// be read: the read says so).
InputSign first_block_sign(InputReading& reading, const char* path);

// The size and change time of a file, or false where it is not a file.
bool file_facts(const char* path, long long& size, long long& modified, bool& is_folder);

// What the walk of an add's paths tells, in its order.
struct InputVisitor {
    void* context;
    // A file to read: a tagged file where `tagged`, else a log.
    void (*input)(void* context, const char* path, bool tagged);
    // A path not read: `what` says why; `error` (-errno) or 0 the system's
    // reason; `failed` where it counts as a failure, not a path passed over.
    void (*problem)(void* context, const char* path, bool failed, const char* what, long error);
};

// Walks `paths` as talvern-batch walks its own: a folder (and its
// subfolders, in name order) gives its tagged files and its logs without
// a tagged file of their output's name beside them.
void walk_inputs(const std::vector<std::string>& paths, const InputVisitor& visitor);

}  // namespace talvern
