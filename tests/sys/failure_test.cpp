// How the system layer answers a failure, and that each failure the program
// names reaches its one line in the system's words. On Windows the system's
// own codes go through one mapping, so that a closed pipe reads "Broken
// pipe".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/log_writer.h"
#include "sys/descriptors.h"
#include "sys/failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The line the program writes for a failed call that answered `answer`.
std::string line_of(const char* what, long answer) {
    std::uint8_t block[256];
    std::string said;
    const talvern::ByteSink sink{[](void* context, const std::uint8_t* bytes, std::size_t n) -> long {
                                     static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
                                     return 0;
                                 },
                                 &said};
    talvern::LogWriter writer = talvern::make_log_writer(sink, block, sizeof block, talvern::LineEnds::lf);
    talvern::write_failure(writer, what, answer < 0 ? static_cast<int>(-answer) : 0);
    talvern::flush_writer(writer);
    return said;
}

#ifdef _WIN32

TEST(Failure, SystemCodes) {
    const struct {
        DWORD code;
        int error;
    } cases[] = {
        {ERROR_INVALID_HANDLE, EBADF},    {ERROR_ACCESS_DENIED, EACCES},      {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC}, {ERROR_BROKEN_PIPE, EPIPE},         {ERROR_NO_DATA, EPIPE},
        {ERROR_PIPE_NOT_CONNECTED, EPIPE}, {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_OUTOFMEMORY, ENOMEM},
        {ERROR_GEN_FAILURE, EIO},
    };
    for (const auto& c : cases) EXPECT_EQ(talvern::sys_failure_of(c.code), -c.error) << c.code;
    EXPECT_EQ(line_of("write error", talvern::sys_failure_of(ERROR_NO_DATA)), "write error: Broken pipe");
}

#else

// Each way a read or a write fails here, made for real: what the call
// answers, and the line that names it.
TEST(Failure, EachFailureReachesItsLine) {
    const std::uint8_t byte = 'x';
    std::uint8_t into[16];
    // A pipe whose reader has gone (its signal ignored, as the program may find it).
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const long closed_pipe = talvern::sys_write(ends[1], &byte, 1);
    std::signal(SIGPIPE, previous);
    close(ends[1]);
    // A full disk, a folder read as a file, a descriptor that is not open.
    const int full = open("/dev/full", O_WRONLY);
    const long disk_full = full >= 0 ? talvern::sys_write(full, &byte, 1) : -ENOSPC;
    if (full >= 0) close(full);
    const int folder = open("/", O_RDONLY);
    ASSERT_GE(folder, 0);
    const long read_folder = talvern::sys_read(folder, into, sizeof into);
    const long read_at_folder = talvern::sys_read_at(folder, into, sizeof into, 0);
    close(folder);
    const long not_open = talvern::sys_read(-1, into, sizeof into);
    const long seek_pipe = [&] {
        int p[2];
        if (pipe(p) != 0) return 0L;
        const long answer = talvern::sys_seek(p[0], 1);
        close(p[0]);
        close(p[1]);
        return answer;
    }();
    const struct {
        const char* how;
        long answer;
        int error;
        const char* line;
    } cases[] = {
        {"a pipe closed at its other end", closed_pipe, EPIPE, "write error: Broken pipe"},
        {"a full disk", disk_full, ENOSPC, "write error: No space left on device"},
        {"a folder read", read_folder, EISDIR, "read error: Is a directory"},
        {"a folder read at an offset", read_at_folder, EISDIR, "read error: Is a directory"},
        {"a descriptor not open", not_open, EBADF, "read error: Bad file descriptor"},
        {"a pipe seeked", seek_pipe, ESPIPE, "read error: Illegal seek"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer, -c.error) << c.how;
        const bool writing = std::strncmp(c.line, "write", 5) == 0;
        EXPECT_EQ(line_of(writing ? "write error" : "read error", c.answer), c.line) << c.how;
    }
    // A call that worked names no failure.
    EXPECT_EQ(line_of("read error", 0), "read error");
    EXPECT_EQ(talvern::sys_failure_of(EIO), -EIO);
}

#endif

}  // namespace
