// The walk through the paths a run is given: each log found with the
// folder it is in and the folder its output goes to, both open, in order
// (a folder's entries sorted by name, its sub-folders walked in place);
// every other path met named as failed or passed over. It holds one
// folder's entries at a time (and those of the folders above it), so its
// memory does not grow with the number of logs.
#pragma once

#include <atomic>

#include "sys/folders.h"

namespace talvern {

// An open folder that the walk shares with whoever holds it (a log waiting
// to be converted): closed when the last hold is let go, on any thread.
struct WalkFolder {
    SysDir dir;
    std::atomic<int> holds{1};
};

void hold_folder(WalkFolder* folder);
void let_go_folder(WalkFolder* folder);  // null: nothing

struct WalkedLog {
    const char* log;            // its path as shown: as given, names joined below
    const char* output;         // the output's path as shown
    WalkFolder* folder;         // the log's folder, open while the call lasts
    const char* name;           // the log's entry in it
    WalkFolder* output_folder;  // the output's folder, or null where it cannot be made
    long output_folder_error;   // then why, as -errno
    const char* output_name;    // the output's entry in it
    PathFacts facts;            // of the log
    unsigned mode;              // the log's permission bits
    bool follow_link;           // the log's name is a link its owner may follow
    bool collides;              // another log gives the same output: neither is written
    bool standard_input;        // "-": standard input into standard output
    bool system_file;           // a file of /dev or /proc given: read by its name into standard output
};

enum class WalkProblem { failed, passed_over };

// What the walk tells, each call in the walk's order on its own thread.
struct WalkVisitor {
    void* context;
    // A log to convert (or, `collides`, to count as failed).
    void (*log)(void* context, const WalkedLog& log);
    // A path not converted: `what` says why, `error` (-errno) or 0 the
    // system's reason.
    void (*problem)(void* context, const char* path, WalkProblem kind, const char* what, long error);
    // `log` and `other` give the same `output`: neither is written.
    void (*collision)(void* context, const char* log, const char* output, const char* other);
    // A walk that only looks (a check before any log is read): no leftover
    // is swept and no output folder made; a log whose output folder does
    // not exist yet is told with a null `output_folder`.
    bool looks_only;
    // Where not null, the walk also tells the tagged files it meets (.tag:
    // `log` and `name` are the file's; no output), and a log of a folder
    // with a tagged file of its output's name beside it is not told: that
    // file stands for it.
    void (*tagged)(void* context, const WalkedLog& file);
};

// Walks `paths` in order. Outputs go beside their logs, or below
// `output_dir` (null: none) at each log's place under the folder given;
// what killed runs left in the outputs' folders is removed. Folders on
// the way of `output_dir` are made when an output needs them.
void walk_paths(const char* output_dir, char* const* paths, int count, const WalkVisitor& visitor);

}  // namespace talvern
