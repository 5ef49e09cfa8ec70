// Runs the built program as a separate process, without a shell, on
// POSIX systems and on Windows alike.
#pragma once

#include <string>
#include <vector>

namespace talvern_test {

// Where the program's standard streams go. An empty path leaves that
// stream closed.
struct Redirection {
    std::string in;
    std::string out;
    std::string err;
};

// Runs `program` with `args` and answers its exit status (-1 when it could
// not be started; 128 + the signal's number when a signal ended it).
int run_process(const std::string& program, const std::vector<std::string>& args, const Redirection& streams);

}  // namespace talvern_test
