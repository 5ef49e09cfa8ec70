#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/drop.h"

extern char** environ;

namespace talvern {

std::string sys_beside(const std::string& path, const char* name) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    if (end == 0) return std::string();
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return name;
    return path.substr(0, slash == 0 ? 1 : slash) + (slash == 0 ? "" : "/") + name;
}

bool sys_open_in_browser(const std::string& file, const char* program) {
    // Nothing is dropped onto a program here: only a program asked for runs.
    if (!program || !*program) return true;
    char* full = realpath(file.c_str(), nullptr);
    if (!full) return false;
    char* arguments[] = {const_cast<char*>(program), full, nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, program, nullptr, nullptr, arguments, environ);
    std::free(full);
    if (failed != 0) return false;
    // Reaped at once when it ends quickly, so that no child is left behind
    // for a short-lived opener; a browser that stays is left running.
    int status = 0;
    waitpid(child, &status, WNOHANG);
    return true;
}

}  // namespace talvern
