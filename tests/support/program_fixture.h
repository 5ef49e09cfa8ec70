// The built program run as a user runs it, its streams in files of a test's own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace talvern_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

#ifdef _WIN32
inline constexpr char kNull[] = "NUL";
#else
inline constexpr char kNull[] = "/dev/null";
#endif

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = ::testing::TempDir() + "talvern_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
    }

    // Runs talvern with standard input from `in` and the outputs into the
    // files "out" and "err"; answers the exit status.
    int talvern(const std::vector<std::string>& args, const std::string& in, bool close_err = false) {
        return talvern_test::run_process(TALVERN_BINARY, args, Redirection{in, path("out"), close_err ? "" : path("err")});
    }

    std::string path(const std::string& name) const { return prefix_ + name; }
    std::string file(const std::string& name) const { return read_file(path(name)); }
    std::string put(const std::string& name, const std::string& bytes) const {
        write_file(path(name), bytes);
        return path(name);
    }

    std::string prefix_;
};

}  // namespace talvern_test
