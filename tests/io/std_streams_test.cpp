// Standard input as the run found it: a regular file is read up to where it
// ended at the start, from the descriptor's offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>

#include "io/std_streams.h"
#include "support/program_fixture.h"
#include "sys/files.h"

namespace {

// Everything the source gives until it answers 0.
std::string drain(talvern::ByteSource source) {
    std::string got;
    std::uint8_t block[7];
    for (long n; (n = source.read(source.context, block, sizeof block)) > 0;) got.append(reinterpret_cast<char*>(block), static_cast<std::size_t>(n));
    return got;
}

// A look ahead at an offset (as the search for a log's first cut makes)
// and then the input read as a stream, on every system: where a read at an
// offset moves the descriptor's offset (Windows), the stream still starts
// at the input's own start and the file is not taken for one cut shorter.
TEST(StandardInput, StreamAfterAReadAtAnOffsetStartsWhereTheInputDoes) {
    const std::string named = talvern_test::own_temp_path("read_at_then_stream");
    const char* path = named.c_str();
    std::string log;
    for (int k = 0; k < 500; ++k) log += "line " + std::to_string(k) + "\r\n";
    std::FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(log.data(), 1, log.size(), file), log.size());
    std::fclose(file);
    const long fd = talvern::sys_open_for_reading(path);
    ASSERT_GE(fd, 0);
    talvern::StandardInput in;
    talvern::set_standard_input(in, static_cast<int>(fd));
    talvern::FileSource whole{};
    ASSERT_TRUE(talvern::input_file(&in, whole));
    std::uint8_t ahead[100];
    ASSERT_EQ(whole.read_at(whole.context, ahead, sizeof ahead, 3000), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ahead), sizeof ahead), log.substr(3000, 100));
    EXPECT_TRUE(drain(talvern::input_source(&in)) == log);
    const talvern::InputCheck check = talvern::input_check(&in);
    ASSERT_NE(check.verdict, nullptr);
    EXPECT_EQ(check.verdict(check.context).change, talvern::InputChange::none);
    talvern::sys_close(static_cast<int>(fd));
    std::remove(path);
}

}  // namespace

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(StandardInput, RegularFileEndsWhereItEndedAtTheStart) {
    char path[] = "/tmp/talvern_input_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "first line\nsecond\n", 18), 18);
    ASSERT_EQ(lseek(fd, 6, SEEK_SET), 6);  // the log starts at the offset
    talvern::StandardInput in;
    talvern::set_standard_input(in, fd);
    EXPECT_EQ(in.position, 6);
    EXPECT_EQ(in.end, 18);
    const int writer = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "appended\n", 9), 9);  // after the start: not read
    EXPECT_EQ(drain(talvern::input_source(&in)), "line\nsecond\n");
    // Cut shorter after the start: the input ends where the read meets it.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    talvern::StandardInput again;
    talvern::set_standard_input(again, fd);
    ASSERT_EQ(ftruncate(fd, 5), 0);
    EXPECT_EQ(drain(talvern::input_source(&again)), "first");
    close(writer);
    close(fd);
}

// A log over 4 GiB (sparse here) is a file with a size on every processor,
// and known for the output's own file.
TEST(StandardInput, FileOverFourGiBHasItsSize) {
    char path[] = "/tmp/talvern_large_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    const long long hole = (4LL << 30) + 1;
    if (ftruncate(fd, static_cast<off_t>(hole)) != 0) GTEST_SKIP() << "no file over 4 GiB here";
    ASSERT_EQ(pwrite(fd, "past the hole\n", 14, static_cast<off_t>(hole)), 14);
    ASSERT_EQ(lseek(fd, static_cast<off_t>(hole), SEEK_SET), static_cast<off_t>(hole));
    talvern::StandardInput in;
    talvern::set_standard_input(in, fd);
    EXPECT_EQ(in.position, hole);
    EXPECT_EQ(in.end, hole + 14);
    EXPECT_TRUE(talvern::input_is_written_by(in, fd));
    EXPECT_EQ(drain(talvern::input_source(&in)), "past the hole\n");
    close(fd);
}

TEST(StandardInput, PipeAndEmptySizedFileAreReadToTheirEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    talvern::StandardInput in;
    talvern::set_standard_input(in, ends[0]);
    EXPECT_EQ(in.end, -1);
    ASSERT_EQ(write(ends[1], "piped\n", 6), 6);
    close(ends[1]);
    EXPECT_EQ(drain(talvern::input_source(&in)), "piped\n");
    close(ends[0]);
    // A file that reports size 0 although it has bytes (one of the kernel's,
    // not of a process, which an emulator may stand in for).
    const int proc = open("/proc/version", O_RDONLY);
    ASSERT_GE(proc, 0);
    talvern::StandardInput version;
    talvern::set_standard_input(version, proc);
    EXPECT_EQ(version.end, -1);
    EXPECT_FALSE(drain(talvern::input_source(&version)).empty());
    close(proc);
}

// Runs written at once into a non-blocking pipe that a slow reader
// empties: every byte once, in order, through the partial writes.
TEST(StandardOutput, RunsGoOutWholeThroughANonBlockingPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    std::string expected;
    std::vector<std::string> pieces;
    for (int k = 0; k < 400; ++k) pieces.push_back(std::string(1 + (k * 7919) % 3000, static_cast<char>('a' + k % 26)));
    std::vector<talvern::ByteRun> runs;
    for (const std::string& piece : pieces) {
        runs.push_back(talvern::ByteRun{reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        expected += piece;
    }
    std::string got;
    std::thread reader([&] {
        char block[1000];
        for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) {
            got.append(block, static_cast<std::size_t>(n));
            usleep(50);
        }
    });
    int fd = ends[1];
    const talvern::ByteSink sink = talvern::descriptor_sink(&fd);
    ASSERT_NE(sink.write_runs, nullptr);
    EXPECT_EQ(sink.write_runs(sink.context, runs.data(), static_cast<int>(runs.size())), 0);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
}

}  // namespace
#endif
