#include "support/process.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvern_test {

#ifdef _WIN32

namespace {

HANDLE open_for(const std::string& path, bool writing, OutputMode mode = OutputMode::replace) {
    if (path.empty()) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const DWORD access = !writing ? GENERIC_READ
                         : mode == OutputMode::append ? FILE_APPEND_DATA | SYNCHRONIZE
                         : mode == OutputMode::with_input ? GENERIC_READ | GENERIC_WRITE
                                                          : GENERIC_WRITE;
    const DWORD disposition = !writing ? OPEN_EXISTING : mode == OutputMode::replace ? CREATE_ALWAYS : OPEN_ALWAYS;
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One argument quoted as the C runtime splits a command line.
std::string quoted(const std::string& arg) {
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, '\\');
    return q + "\"";
}

}  // namespace

int run_process(const std::string& program, const std::vector<std::string>& args, const Redirection& streams) {
    std::string line = quoted(program);
    for (const std::string& a : args) line += " " + quoted(a);
    std::wstring wide(line.size() + 1, L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &wide[0],
                                          static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(units));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    const bool shared = streams.out_mode == OutputMode::with_input;
    start.hStdInput = open_for(streams.in, shared, streams.out_mode);
    start.hStdOutput = shared ? start.hStdInput : open_for(streams.out, true, streams.out_mode);
    start.hStdError = open_for(streams.err, true, OutputMode::replace);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, &wide[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    for (HANDLE h : {start.hStdInput, shared ? INVALID_HANDLE_VALUE : start.hStdOutput, start.hStdError}) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code & 0xFF);  // as a POSIX shell sees it
}

#else

namespace {

// The words that run a built program: in a cross build, those of the
// emulator it runs under come first (as CMake gives them, separated by
// blanks), since the emulator does not follow an exec into another
// foreign program.
std::vector<std::string> command_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
#ifdef TALVERN_EMULATOR
    const std::string emulator = TALVERN_EMULATOR;
    for (std::size_t at = 0; at < emulator.size();) {
        const std::size_t blank = std::min(emulator.find(' ', at), emulator.size());
        if (blank > at) words.push_back(emulator.substr(at, blank - at));
        at = blank + 1;
    }
#endif
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace

pid_t start_process(const std::string& program, const std::vector<std::string>& args,
                    const std::function<void()>& in_child) {
    const std::vector<std::string> words = command_of(program, args);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        in_child();
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

int exit_status_of(pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_process(const std::string& program, const std::vector<std::string>& args, const Redirection& streams) {
    return exit_status_of(start_process(program, args, [&streams] {
        const std::string* paths[3] = {&streams.in, &streams.out, &streams.err};
        for (int fd = 0; fd < 3; ++fd) {
            if (paths[fd]->empty()) {
                close(fd);
                continue;
            }
            if (fd == 1 && streams.out_mode == OutputMode::with_input) {
                dup2(0, 1);
                continue;
            }
            const int writing = fd == 1 && streams.out_mode == OutputMode::append ? O_APPEND : O_TRUNC;
            const int opened = fd == 0 ? open(paths[fd]->c_str(), streams.out_mode == OutputMode::with_input ? O_RDWR : O_RDONLY)
                                       : open(paths[fd]->c_str(), O_WRONLY | O_CREAT | writing, 0644);
            if (opened < 0) _exit(126);
            dup2(opened, fd);
            close(opened);
        }
        for (const std::string& variable : streams.environment) {
            const std::size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
    }));
}

#endif

}  // namespace talvern_test
