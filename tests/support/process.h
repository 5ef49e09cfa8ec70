// Runs the built program as a separate process, without a shell, on
// POSIX systems and on Windows alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace talvern_test {

// How standard output opens its file: anew, appended to, or as the same
// open file as standard input, read and written from its start (the
// shell's `1<> FILE` with `< FILE`).
enum class OutputMode { replace, append, with_input };

// Where the program's standard streams go. An empty path leaves that
// stream closed.
struct Redirection {
    std::string in;
    std::string out;
    std::string err;
    OutputMode out_mode = OutputMode::replace;
    // Variables set for the program, "NAME=value" (POSIX systems).
    std::vector<std::string> environment = {};
};

// Runs `program` with `args` (UTF-8 on Windows, where the program gets
// them in UTF-16, as a user's typed text) and answers its exit status (-1 when it could
// not be started; 128 + the signal's number when a signal ended it).
int run_process(const std::string& program, const std::vector<std::string>& args, const Redirection& streams);

#ifndef _WIN32
// Starts `program` with `args` in a child, which does `in_child` first
// (sets its descriptors up, say); answers the child's pid, or -1. A child
// that cannot run the program exits with 127.
pid_t start_process(const std::string& program, const std::vector<std::string>& args,
                    const std::function<void()>& in_child);

// Waits for a child and answers its exit status as run_process does.
int exit_status_of(pid_t child);
#endif

}  // namespace talvern_test
