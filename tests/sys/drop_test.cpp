// The folder beside a dropped file or folder: trailing separators and a
// root passed over the way a person's drop gives them.
#include <gtest/gtest.h>

#include <string>

#include "sys/drop.h"

namespace {

TEST(Beside, TheFolderThatHoldsTheFirstPathDropped) {
    struct Case {
        const char* path;
        const char* beside;
    };
#ifdef _WIN32
    const Case cases[] = {
        {"C:\\logs\\a.txt", "C:\\logs\\archive"},
        {"C:\\logs\\old\\", "C:\\logs\\archive"},
        {"C:/logs/old", "C:\\logs\\archive"},
        {"C:\\a.txt", "C:\\archive"},
        {"\\\\server\\share\\logs\\a.txt", "\\\\server\\share\\logs\\archive"},
    };
#else
    const Case cases[] = {
        {"/logs/a.txt", "/logs/archive"},
        {"/logs/old/", "/logs/archive"},
        {"/logs/old//", "/logs/archive"},
        {"/a.txt", "/archive"},
        {"a.txt", "archive"},
        {"logs/a.txt", "logs/archive"},
        {"", ""},
    };
#endif
    for (const Case& c : cases) EXPECT_EQ(talvern::sys_beside(c.path, "archive"), c.beside) << c.path;
}

}  // namespace
