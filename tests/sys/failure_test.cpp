// The system's own error codes as the failures the layer answers: on
// Windows through one mapping, so that a closed pipe reads "Broken pipe".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "sys/failure.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(Failure, SystemCodes) {
#ifdef _WIN32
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
#else
    for (const int error : {EPIPE, ENOSPC, EIO, EBADF}) EXPECT_EQ(talvern::sys_failure_of(static_cast<unsigned long>(error)), -error);
#endif
    EXPECT_STREQ(std::strerror(EPIPE), "Broken pipe");
}

}  // namespace
