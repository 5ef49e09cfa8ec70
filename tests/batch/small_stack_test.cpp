// talvern-batch under a small stack limit: the run and its threads have
// stacks of their own, as the filter's do, so every mode runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/program_fixture.h"
#include "support/sanitizer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace talvern_test;

class BatchStack : public Program {
protected:
    // Runs talvern-batch with `args` in this test's folder, standard input
    // from "in", the outputs into "out" and "err", under a stack limit of
    // `stack_kib` (0: as it is); answers the exit status.
    int batch(const std::vector<std::string>& args, rlim_t stack_kib) {
        const std::string in = path("in"), out = path("out"), err = path("err");
        const pid_t child = start_process(TALVERN_BATCH_BINARY, args, [&] {
            const int in_fd = open(in.c_str(), O_RDONLY);
            const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in_fd, 0);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            if (stack_kib) {
                const rlimit limit{stack_kib * 1024, stack_kib * 1024};
                setrlimit(RLIMIT_STACK, &limit);
            }
        });
        return exit_status_of(child);
    }
};

TEST_F(BatchStack, EveryModeRunsUnderA16KiBStack) {
    if (kSanitizerBuild) GTEST_SKIP() << "sanitizer build";
    // Large enough to be read in parts on several threads, in every mode.
    const std::string example = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    std::string log;
    while (log.size() < (3u << 20)) log += example;
    const std::string log_path = put("a.txt", log);
    put("in", log);
    ASSERT_EQ(batch({log_path}, 0), 0) << file("err");
    const std::string tagged = read_file(prefix_ + "a.tag");
    names_.push_back("a.tag");
    const std::vector<std::vector<std::string>> modes = {
        {log_path},  // into a.tag, as above
        {"-"},       // standard input to standard output
        {"--check", log_path}, {"--list", log_path}, {"--json", log_path}, {"--mbox", log_path},
        {"--json", prefix_ + "a.tag"}, {"--mbox", prefix_ + "a.tag"}, {"--help"}, {"--version"},
    };
    for (const auto& args : modes) {
        const std::string shown = args.front() + (args.size() > 1 ? " " + args.back() : "");
        ASSERT_EQ(batch(args, 0), 0) << shown << ": " << file("err");
        const std::string out = file("out"), err = file("err");
        EXPECT_EQ(batch(args, 16), 0) << shown << ": " << file("err");
        EXPECT_TRUE(same_bytes(file("out"), out)) << shown;
        EXPECT_EQ(file("err"), err) << shown;
        EXPECT_TRUE(same_bytes(read_file(prefix_ + "a.tag"), tagged)) << shown;
    }
}

}  // namespace
#endif
