// The built program as a user runs it: streams, options, exit statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/harness.h"
#include "support/process.h"
#include "support/program_fixture.h"

#ifndef _WIN32
#include <fcntl.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace talvern_test;

TEST_F(Program, ConvertsTheExampleLog) {
    const std::string log = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    const std::string tagged = read_file(TALVERN_SOURCE_DIR "/examples/conference.tag");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(convert(log), tagged);
    EXPECT_EQ(talvern({}, TALVERN_SOURCE_DIR "/examples/conference.log"), 0);
    EXPECT_EQ(file("out"), tagged);
    EXPECT_EQ(file("err"), "");
}

// A log in a file of several parts' size is converted in parts by several
// threads: the same bytes as converting it whole.
TEST_F(Program, LogInAFileConvertsInPartsToTheSameBytes) {
    const std::string example = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    std::string log;
    while (log.size() < 1u << 20) log += example;
    const std::string in = put("big", log);
    EXPECT_EQ(talvern({}, in), 0);
    EXPECT_TRUE(same_bytes(file("out"), convert(log)));
    EXPECT_EQ(file("err"), "");
}

// CR, Ctrl-Z and NUL reach the program and every byte it writes goes out
// as written: no text mode of the platform is in the way.
TEST_F(Program, StreamConventionsAndIgnoredArguments) {
    const std::string in = put("in", std::string("#a\r\nb\rc\n\0d\r\n001/002 \nq\x1Anever\n", 30));
    EXPECT_EQ(talvern({"some.log", "-x", "--W3"}, in), 0);
    EXPECT_EQ(lines_of(file("err")).size(), 2u) << "a hint for the file name and one for the options";
    static const char expected[] = " #a\r\nbc\r\n\0d\r\n#S\r\n#W80\r\n#T\r\n#K\x82\x4F\x82\x4F\x82\x50"
                                   "\x81\x97\x94\xD4\x8D\x86\r\n#K\x81\x97\x91\xE8\r\n#K\x81\x97\x82\x68\x82\x63\r\n"
                                   "#K\x81\x97\x83\x6E\x83\x93\x83\x68\x83\x8B\r\n001/002 \r\nq\r\n#E\r\n";
    EXPECT_EQ(file("out"), std::string(expected, sizeof expected - 1));
    EXPECT_EQ(talvern({}, kNull), 0);
    EXPECT_EQ(file("err"), "");
    EXPECT_EQ(file("out"), "");
}

TEST_F(Program, OptionsReachTheConversion) {
    const std::string in = put("in", "123/456 \n\n");
    // -d題 (title) and -kキー; the width and texts in both letter cases.
    // Windows hands the program typed characters, never Shift-JIS bytes.
#ifdef _WIN32
    EXPECT_EQ(talvern({"-w72", "-tT", "-fF", "-d\xE9\xA1\x8C", "-K\xE3\x82\xAD\xE3\x83\xBC", "-W0"}, in), 0);
#else
    EXPECT_EQ(talvern({"-w72", "-tT", "-fF", "-d\x91\xE8", "-K\x83\x4C\x81\x5B", "-W0"}, in), 0);
#endif
    EXPECT_EQ(file("out"), "#S\r\n#W72\r\n#TT\r\n#FF\r\n#K\x82\x50\x82\x51\x82\x52\x81\x97\x94\xD4\x8D\x86\r\n"
                           "#K\x81\x97\x82\x68\x82\x63\r\n#K\x81\x97\x83\x6E\x83\x93\x83\x68\x83\x8B\r\n"
                           "#K\x83\x4C\x81\x5B\r\n123/456 \r\n\r\n#E\r\n");
}

TEST_F(Program, VersionAndUsageEndBeforeAnyInputIsRead) {
    // Standard input is closed: any read of it would fail with status 1.
    EXPECT_EQ(talvern({"-Kx", "-V", "-H"}, ""), 0);
    EXPECT_EQ(file("out"), "");
    EXPECT_EQ(file("err"), "TALVERN v4.1\r\n");
    EXPECT_EQ(talvern({"-h", "-v"}, ""), 0);
    EXPECT_EQ(file("out"), "");
    EXPECT_EQ(file("err"), "Usage: TALVERN [< INFILE] [> OUTFILE]\r\n");
    EXPECT_EQ(talvern({"-V"}, "", true), 0) << "standard error closed";
    EXPECT_EQ(talvern({"-H"}, "", true), 0) << "standard error closed";
}

// --help: how the command is typed, a line for each option with the nine
// -D words, where the manual is; --version: the banner. On standard output,
// before any input is read (standard input is closed).
TEST_F(Program, HelpAndVersionLongForms) {
    EXPECT_EQ(talvern({"--version"}, ""), 0);
    EXPECT_EQ(file("out"), "TALVERN v4.1\r\n");
    EXPECT_EQ(file("err"), "");
    EXPECT_EQ(talvern({"-Kx", "--help", "-V"}, ""), 0);
    EXPECT_EQ(file("err"), "");
    const std::vector<std::string> lines = lines_of(file("out"));
    ASSERT_EQ(lines.size(), 13u) << file("out");
    EXPECT_EQ(lines[0], "Usage: talvern [OPTION]... < LOG > TAGGED");
    const char* const options[] = {"  -Wn ", "  -Ttext ", "  -Ftext ", "  -Ktext ", "  -Dword "};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(lines[3 + k].compare(0, std::strlen(options[k]), options[k]), 0) << lines[3 + k];
    EXPECT_EQ(lines[12].compare(0, 12, "The manual: "), 0) << lines[12];
#ifdef _WIN32
    EXPECT_NE(lines[12].find("talvern.txt"), std::string::npos) << lines[12];
#else
    EXPECT_NE(lines[12].find("man talvern"), std::string::npos) << lines[12];
    EXPECT_EQ(talvern_test::run_process(TALVERN_BINARY, {"--help"}, Redirection{"", "/dev/full", path("err")}), 1);
    EXPECT_EQ(file("err"), "TALVERN: write error: No space left on device\r\n");
#endif
}

// A log given as its own output (the same file, with bytes left to read)
// is neither converted nor changed: one line, status 1. An empty file, and
// the same file read through a pipe, are converted as ever.
TEST_F(Program, InputFileIsOutputFile) {
    const std::string log = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    for (const OutputMode mode : {OutputMode::append, OutputMode::with_input}) {
        const std::string in = put("log", log);
        EXPECT_EQ(talvern_test::run_process(TALVERN_BINARY, {}, Redirection{in, in, path("err"), mode}), 1);
        EXPECT_EQ(file("err"), "TALVERN: input file is output file\r\n");
        EXPECT_TRUE(same_bytes(file("log"), log)) << "the log is unchanged";
    }
    const std::string empty = put("empty", "");
    EXPECT_EQ(talvern_test::run_process(TALVERN_BINARY, {}, Redirection{empty, empty, path("err"), OutputMode::append}), 0);
    EXPECT_EQ(file("empty"), "");
    EXPECT_EQ(file("err"), "");
}

#ifndef _WIN32
TEST_F(Program, SameFileThroughAPipeIsConverted) {
    const std::string log = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    const std::string target = put("log", log);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int out = open(target.c_str(), O_WRONLY | O_APPEND);
    const pid_t child = start_talvern(ends[0], out, path("err"), [] {});
    ASSERT_GE(child, 0);
    close(ends[0]);
    close(out);
    EXPECT_EQ(write(ends[1], log.data(), log.size()), static_cast<ssize_t>(log.size()));
    close(ends[1]);
    EXPECT_EQ(exit_status_of(child), 0);
    EXPECT_TRUE(same_bytes(file("log"), log + convert(log)));
}

TEST_F(Program, FailuresAreReportedWithStatusOne) {
    const std::string in = put("in", "001/002 x\nline\n");
    EXPECT_EQ(talvern_test::run_process(TALVERN_BINARY, {}, Redirection{in, "/dev/full", path("err")}), 1);
    EXPECT_EQ(file("err"), "TALVERN: write error: No space left on device\r\n");

    EXPECT_EQ(talvern({}, "/"), 1);
    EXPECT_EQ(file("err"), "TALVERN: read error: Is a directory\r\n");
    EXPECT_EQ(file("out"), "");
    EXPECT_EQ(talvern({}, ""), 1) << "standard input closed";
    EXPECT_EQ(file("err"), "TALVERN: read error: Bad file descriptor\r\n");
}

// Standard output a pipe that its reader closes early: with SIGPIPE
// ignored the write error is reported and the status is 1; at its default
// (as a shell leaves it) the signal ends the run, status 141 with no line,
// as the exit-status tables say. Both programs.
TEST_F(Program, ClosedPipeIsAWriteErrorOrTheSignal) {
    std::string big;
    while (big.size() < 4u << 20) big += "001/002 x\nsome message text of a line\n";
    const std::string in = put("big", big);
    struct Row {
        const char* program;
        std::vector<std::string> args;
        void (*disposition)(int);
        int status;
        const char* said;
    };
    const Row rows[] = {
        {TALVERN_BINARY, {}, SIG_IGN, 1, "TALVERN: write error: Broken pipe\r\n"},
        {TALVERN_BINARY, {}, SIG_DFL, 128 + SIGPIPE, ""},
        {TALVERN_BATCH_BINARY, {"--json", "-"}, SIG_IGN, 1, "talvern-batch: write error: Broken pipe\n"},
        {TALVERN_BATCH_BINARY, {"--json", "-"}, SIG_DFL, 128 + SIGPIPE, ""},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.program) + (row.disposition == SIG_IGN ? ", ignored" : ", default");
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const int input = open(in.c_str(), O_RDONLY);
        const std::string err = path("err");
        const pid_t child = talvern_test::start_process(row.program, row.args, [&] {
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(input, 0);
            dup2(pipe_ends[1], 1);
            dup2(err_fd, 2);
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            std::signal(SIGPIPE, row.disposition);  // kept across exec
        });
        ASSERT_GE(child, 0);
        close(input);
        close(pipe_ends[1]);
        char byte;
        ASSERT_EQ(read(pipe_ends[0], &byte, 1), 1) << what;
        close(pipe_ends[0]);
        EXPECT_EQ(exit_status_of(child), row.status) << what;
        EXPECT_EQ(file("err"), row.said) << what;
    }
}
#endif

}  // namespace
