// A log to convert, as the walk found it: its folder and its output's
// folder held open until it is done.
#pragma once

#include <cstdint>
#include <string>

#include "walk/walk.h"

namespace talvern {

struct Job {
    std::string log;          // its path as shown
    std::string output;       // the output's path as shown
    std::string name;         // the log's entry in `folder`
    std::string output_name;  // the output's entry in `output_folder`
    WalkFolder* folder = nullptr;         // held while the job is
    WalkFolder* output_folder = nullptr;  // null where it could not be made:
    long output_folder_error = 0;         // then why
    long long size = 0;
    long long modified = 0;
    std::uint64_t volume = 0;  // with `index`: which file the log is
    std::uint64_t index = 0;
    unsigned mode = 0;         // the log's permission bits
    bool follow_link = false;  // the log's name is a link to follow
    bool standard_input = false;  // "-": standard input into standard output
    bool system_file = false;     // a file of /dev or /proc: read by name into standard output
    long long sequence = 0;       // its place in the walk's order, for its lines
};

// Takes what the walk told into `job`, with holds of its own on the
// folders.
void take_walked(const WalkedLog& walked, Job& job);
// Lets the job's folders go.
void release_job(Job& job);

}  // namespace talvern
