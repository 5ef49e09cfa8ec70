// The built program run as a user runs it, its streams in files of a test's own.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talvern_test {

// A path as a string, or as a std::filesystem::path (wide on Windows).
template <typename Path>
std::string read_file(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <typename Path>
void write_file(const Path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The paths of the files in a folder, those beginning with "." left out.
inline std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') files.push_back(folder + "/" + entry->d_name);
        }
        closedir(dir);
    }
    return files;
}

#ifdef _WIN32
inline constexpr char kNull[] = "NUL";
#else
inline constexpr char kNull[] = "/dev/null";
#endif

inline int process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A file in the temporary folder that is the process's own: the same test
// may run in another build's suite at the same time.
inline std::string own_temp_path(const std::string& name) {
    return ::testing::TempDir() + "talvern_" + std::to_string(process_id()) + "_" + name;
}

class Program : public ::testing::Test {
protected:
    // The files are the test's and the process's own.
    void SetUp() override {
        prefix_ = own_temp_path(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_");
    }
    void TearDown() override {
        for (const std::string& name : names_) std::remove((prefix_ + name).c_str());
    }

    // Runs talvern with standard input from `in` and the outputs into the
    // files "out" and "err"; answers the exit status.
    int talvern(const std::vector<std::string>& args, const std::string& in, bool close_err = false) {
        return talvern_test::run_process(TALVERN_BINARY, args, Redirection{in, path("out"), close_err ? "" : path("err")});
    }

    std::string path(const std::string& name) {
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
        return prefix_ + name;
    }
    std::string file(const std::string& name) { return read_file(path(name)); }
    std::string put(const std::string& name, const std::string& bytes) {
        write_file(path(name), bytes);
        return path(name);
    }

    std::string prefix_;
    std::vector<std::string> names_;  // the files given out, removed at the end
};

#ifndef _WIN32
// Runs `binary` in a child with `prepare` done there first, standard input
// from `in_fd` and output to `out_fd` (errors into `err`); answers the pid.
template <typename Prepare>
inline pid_t start_program(const char* binary, int in_fd, int out_fd, const std::string& err, Prepare prepare) {
    return start_process(binary, {}, [&] {
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);  // no other pipe end stays open here
        prepare();
    });
}

template <typename Prepare>
inline pid_t start_talvern(int in_fd, int out_fd, const std::string& err, Prepare prepare) {
    return start_program(TALVERN_BINARY, in_fd, out_fd, err, prepare);
}

#endif

}  // namespace talvern_test
