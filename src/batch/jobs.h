// The logs of a run and where each output goes, found before any is
// converted, so that two logs that would give one output are known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/options.h"
#include "batch/report.h"

namespace talvern {

struct Job {
    std::size_t log;     // where the log's path, as given, begins in `JobList::bytes`
    std::size_t output;  // and the output's path
    long long size;
    long long modified;
    std::uint64_t volume;  // with `index`: which file the log is
    std::uint64_t index;
    bool standard_input;   // "-": standard input into standard output
    bool collides;         // another log gives the same output: neither is written
};

struct JobList {
    std::vector<char> bytes;  // the paths, each NUL-terminated
    std::vector<Job> jobs;
    long long problems = 0;   // paths that could not be read: each failed
};

inline const char* text_at(const JobList& list, std::size_t at) { return list.bytes.data() + at; }

// Finds the logs that `options.paths` name, in order (a folder's entries
// sorted by name), with the output of each; says a line about each path
// that cannot be read. Removes what killed runs left in the folders the
// outputs go to.
void find_logs(const BatchOptions& options, JobList& list, Reporter& reporter);

// Marks the logs that would give one output (names compared as the system
// compares them), says a line about each, and drops a log given twice.
void mark_collisions(JobList& list, Reporter& reporter);

}  // namespace talvern
