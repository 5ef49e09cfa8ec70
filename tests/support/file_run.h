// Runs the program in-process on a log in a real file, read through the
// program's own standard-input code, while the file is changed under it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talvern_test {

// What is done to the file before read number `at_read` of it (the stream's
// reads and the parts' reads counted together, over all threads).
enum class Change {
    none,
    append,       // `length` bytes added at its end
    cut,          // cut to `offset` bytes
    cut_restore,  // cut to `offset` bytes, and before the next read made whole again
    cut_restore_unseen,  // the same, its modification time then set back to the start's
    overwrite,    // `length` bytes at `offset` written over with others
    overwrite_unseen,  // the same, its modification time then set back to the start's
    punch_hole,   // `length` bytes at `offset` turned into a hole
    chmod,        // its permissions changed
    hard_link,    // a second name given to it
};

// Each change but chmod, hard_link and the unseen ones also moves the file's modification
// time a second on, so that it is seen whatever the file system's grain.
struct FileRun {
    Change change = Change::none;
    std::size_t at_read = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t part_bytes = 0;  // set: converted in parts of about so many bytes
    int workers = 3;
    bool writer_thread = false;
    std::size_t write_limit = ~std::size_t{0};  // bytes the output takes before ENOSPC
};

struct FileOutcome {
    std::string out;
    std::string err;
    int status;
    std::size_t reads;  // of the file, in all
    bool done;          // the change could be made here (a file system may have no holes)
    bool made;          // the run came to the read of the change (on several threads two readers
                        // may look for one cut at once, so a run's reads vary in number)
};

// Runs TALVERN with `args` on `log`, written to a file of the process's own.
FileOutcome run_on_file(const std::string& log, const std::vector<std::string>& args, const FileRun& how);

}  // namespace talvern_test
