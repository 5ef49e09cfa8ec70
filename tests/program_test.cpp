// The built program as a user runs it: streams, options, exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

using talvern_test::convert;

// A file that can't be opened reads as an empty string, so a test that needs the bytes must check
// for them itself.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a command reads them.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a folder of its own, named after the test and emptied before it starts; a failed
// setup keeps the test body from running.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "talvern_program_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
    }

    // Runs a bash command line in the test's folder, with $T the program;
    // answers the exit status of the last command, which runs talvern.
    int shell(const std::string& command) {
        const std::string line = "cd '" + dir_ + "' && T='" TALVERN_BINARY "' && " + command;
        // Going through a script file spares the command a second round of quoting by the shell
        // that std::system starts, and lets it use bash's own $'...' and PIPESTATUS.
        write_file(dir_ + "/cmd.sh", line);
        const int raw = std::system(("bash '" + dir_ + "/cmd.sh'").c_str());
        // A signal shows as 128 plus its number, as shells report it, so it can't pass for status
        // 0 or 1.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }

    std::string file(const std::string& name) { return read_file(dir_ + "/" + name); }
    void put(const std::string& name, const std::string& bytes) { write_file(dir_ + "/" + name, bytes); }

    std::string dir_;
};

TEST_F(Program, ConvertsTheExampleLog) {
    const std::string log = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    const std::string tagged = read_file(TALVERN_SOURCE_DIR "/examples/conference.tag");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(convert(log), tagged);
    EXPECT_EQ(shell("\"$T\" < '" TALVERN_SOURCE_DIR "/examples/conference.log' > out 2> err"), 0);
    EXPECT_EQ(file("out"), tagged);
    EXPECT_EQ(file("err"), "");
}

TEST_F(Program, StreamConventionsAndIgnoredArguments) {
    put("in", std::string("#a\r\nb\rc\n\0d\r\n001/002 \nq\x1Anever\n", 30));
    EXPECT_EQ(shell("\"$T\" some.log -x --W3 < in > out 2> err"), 0);
    static const char expected[] = " #a\r\nbc\r\n\0d\r\n#S\r\n#W80\r\n#T\r\n#K\x82\x4F\x82\x4F\x82\x50"
                                       "\x81\x97\x94\xD4\x8D\x86\r\n#K\x81\x97\x91\xE8\r\n#K\x81\x97\x82\x68\x82\x63\r\n"
                                       "#K\x81\x97\x83\x6E\x83\x93\x83\x68\x83\x8B\r\n001/002 \r\nq\r\n#E\r\n";
    EXPECT_EQ(file("out"), std::string(expected, sizeof expected - 1));
    EXPECT_EQ(file("err"), "");
    EXPECT_EQ(shell("\"$T\" < /dev/null > out"), 0);
    EXPECT_EQ(file("out"), "");
}

TEST_F(Program, OptionsReachTheConversion) {
    put("in", "123/456 \n\n");
    // -d題 (title) and -kキー; the width and texts in both letter cases.
    EXPECT_EQ(shell("\"$T\" -w72 -tT -fF $'-d\\x91\\xE8' $'-K\\x83\\x4C\\x81\\x5B' -W0 < in > out"), 0);
    // The later -W0 leaves the 72 in force, -d takes out the title's #K line, and -K adds its own
    // behind the rest.
    EXPECT_EQ(file("out"), "#S\r\n#W72\r\n#TT\r\n#FF\r\n#K\x82\x50\x82\x51\x82\x52\x81\x97\x94\xD4\x8D\x86\r\n"
                           "#K\x81\x97\x82\x68\x82\x63\r\n#K\x81\x97\x83\x6E\x83\x93\x83\x68\x83\x8B\r\n"
                           "#K\x83\x4C\x81\x5B\r\n123/456 \r\n\r\n#E\r\n");
}

TEST_F(Program, VersionAndUsageEndBeforeAnyInputIsRead) {
    // Standard input is a directory: any read of it would fail with status 1.
    EXPECT_EQ(shell("\"$T\" -Kx -V -H < / > out 2> err"), 0);
    EXPECT_EQ(file("out"), "");
    // Of -V and -H the first given decides: -V here, -h in the next run.
    EXPECT_EQ(file("err"), "TALVERN v4.1\r\n");
    EXPECT_EQ(shell("\"$T\" -h -v < / > out 2> err"), 0);
    EXPECT_EQ(file("out"), "");
    EXPECT_EQ(file("err"), "Usage: TALVERN [< INFILE] [> OUTFILE]\r\n");
    // With standard error closed the message can't be written, yet the status stays 0.
    EXPECT_EQ(shell("\"$T\" -V < / > out 2>&-"), 0);
    EXPECT_EQ(shell("\"$T\" -H < / > out 2>&-"), 0);
}

TEST_F(Program, FailuresAreReportedWithStatusOne) {
    put("in", "001/002 x\nline\n");
    EXPECT_EQ(shell("\"$T\" < in > /dev/full 2> err"), 1);
    EXPECT_EQ(file("err"), "TALVERN: write error: No space left on device\r\n");

    EXPECT_EQ(shell("\"$T\" < / > out 2> err"), 1);
    EXPECT_EQ(file("err"), "TALVERN: read error: Is a directory\r\n");
    EXPECT_EQ(file("out"), "");

    // 4 MiB is far more than a pipe holds, so the program is still writing when head leaves after
    // one byte.
    std::string big;
    while (big.size() < 4u << 20) big += "001/002 x\nsome message text of a line\n";
    put("big", big);
    // An ignored SIGPIPE is inherited by the program, so the write fails with an error instead of
    // killing it; PIPESTATUS[0] is its status, not that of head.
    EXPECT_EQ(shell("trap '' PIPE; \"$T\" < big 2> err | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}"), 1);
    EXPECT_EQ(file("err"), "TALVERN: write error: Broken pipe\r\n");
}

}  // namespace
