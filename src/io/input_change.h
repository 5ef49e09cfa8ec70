// Whether a log in a regular file stayed one state of itself while it was
// read. The rule is an archiver's: what is known of the file at the start
// is compared with what is known when the input ends, and a file that
// shrank or was rewritten meanwhile is no conversion of the log.
#pragma once

#include <cstdint>

namespace talvern {

// What is known of the file at one moment.
struct FileState {
    long long size;
    long long modified_seconds;   // when its bytes last changed
    long modified_nanoseconds;
    std::uint64_t volume;         // which file it is
    std::uint64_t index;
    long long changed_seconds;    // when anything of it last changed (its
    long changed_nanoseconds;     // inode's change time)
};

enum class InputChange : std::uint8_t {
    none,       // the log as it stood at the start (or only grown since)
    cut,        // shorter than at the start, or met its end sooner
    rewritten,  // its bytes changed without it growing
};

struct InputVerdict {
    InputChange change;
    long long size;  // for `cut`: the size the log was cut to
    long long grown_from;  // for `none`: the size at the start where the log grew since (what was read), else -1
};

// Judges a log from its state at the start and at the end of the input,
// and `met_end_at`: where a read met the file's physical end before the
// start's size, or -1. Growth alone is no change (what a program still
// writing the log appends is not read); so an overwrite that also grows
// the file is taken for growth. Without growth, a change time that moved
// is a change, as tar takes it: a write whose modification time was put
// back moves it as a chmod or a new link does, and none of them can be
// told from the others.
InputVerdict judge_input(const FileState& start, const FileState& end, long long met_end_at);

// Answers whether the input's source can tell what became of it.
struct InputCheck {
    InputVerdict (*verdict)(void* context);  // null: nothing to check (a pipe, a terminal)
    void* context;
};

}  // namespace talvern
