// The built program in an unkind environment: non-blocking pipes, a small
// stack limit, a log file that changes while it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/bytes.h"
#include "support/harness.h"
#include "support/program_fixture.h"
#include "support/sanitizer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

using namespace talvern_test;

#ifndef _WIN32
// A log of about `size` bytes with messages and forum headings.
std::string sample_log(std::size_t size) {
    const std::string example = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    std::string log;
    while (log.size() < size) log += example;
    return log;
}

void set_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Non-blocking pipes only need waiting for: a slow reader of the output
// and a slow writer of the input get everything, with status 0.
TEST_F(Program, NonBlockingPipesAreWaitedFor) {
    const std::string log = sample_log(3u << 20);
    const std::string expected = convert(log);
    {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        set_non_blocking(out[1]);
        const int in = open(put("in", log).c_str(), O_RDONLY);
        const pid_t child = start_talvern(in, out[1], path("err"), [] {});
        close(in);
        close(out[1]);
        std::string got;
        char chunk[65536];
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
            got.append(chunk, static_cast<std::size_t>(n));
            if (got.size() < (1u << 20)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close(out[0]);
        EXPECT_EQ(exit_status_of(child), 0);
        EXPECT_EQ(file("err"), "");
        EXPECT_TRUE(same_bytes(got, expected)) << "the output through a non-blocking pipe";
    }
    {
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        set_non_blocking(in[0]);
        const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t child = start_talvern(in[0], out, path("err"), [] {});
        close(in[0]);
        close(out);
        for (std::size_t at = 0; at < log.size(); at += 100000) {
            const std::size_t n = std::min<std::size_t>(100000, log.size() - at);
            for (std::size_t done = 0; done < n;) done += static_cast<std::size_t>(write(in[1], log.data() + at + done, n - done));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        close(in[1]);
        EXPECT_EQ(exit_status_of(child), 0);
        EXPECT_EQ(file("err"), "");
        EXPECT_TRUE(same_bytes(file("out"), expected)) << "the input through a non-blocking pipe";
    }
}

// The threads' stacks do not depend on the process's stack limit. (A
// sanitizer's own run-time needs more than this before main.)
TEST_F(Program, SmallStackLimit) {
    if (kSanitizerBuild) GTEST_SKIP() << "sanitizer build";
    const std::string log = sample_log(2u << 20);
    const std::string expected = convert(log);
    const auto small_stack = [] {
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_STACK, &limit);
    };
    // From a file (in parts) and from a pipe (with the writer thread).
    const int in = open(put("in", log).c_str(), O_RDONLY);
    const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(exit_status_of(start_talvern(in, out, path("err"), small_stack)), 0);
    close(in);
    close(out);
    EXPECT_TRUE(same_bytes(file("out"), expected));
    int pipe_in[2];
    ASSERT_EQ(pipe(pipe_in), 0);
    const int out2 = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = start_talvern(pipe_in[0], out2, path("err"), small_stack);
    close(pipe_in[0]);
    close(out2);
    for (std::size_t done = 0; done < log.size();) done += static_cast<std::size_t>(write(pipe_in[1], log.data() + done, log.size() - done));
    close(pipe_in[1]);
    EXPECT_EQ(exit_status_of(child), 0);
    EXPECT_TRUE(same_bytes(file("out"), expected));
}

// Before main, the main thread's stack holds the environment and a gap of
// random size (up to 8 KiB on x86-64), so under a small limit little may be
// left. With the gap fixed (no address randomisation), environments of
// growing size stand in for every gap: wherever a static program that does
// nothing starts and exits, a conversion runs too. Sizes within two steps
// of one where it cannot start are left out: the two programs' names differ
// in length.
TEST_F(Program, SmallStackLimitNeedsNoMoreThanTheStartUp) {
#ifndef TALVERN_EMPTY_PROGRAM
    GTEST_SKIP() << "the program is not linked statically";
#else
    const std::string log = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    const std::string expected = convert(log);
    const std::string in_path = put("in", log);
    constexpr std::size_t kStep = 128;
    constexpr int kSizes = 112;  // environments up to 14 KiB
    const auto run = [&](const char* binary, int size) {
        std::string fill = "FILL=" + std::string(static_cast<std::size_t>(size) * kStep, 'x');
        char* environment[] = {&fill[0], nullptr};
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t child = start_program(binary, in, out, path("err"), [&] {
            if (personality(ADDR_NO_RANDOMIZE) == -1) _exit(125);
            const rlimit limit{16 * 1024, 16 * 1024};
            setrlimit(RLIMIT_STACK, &limit);
            environ = environment;
        });
        close(in);
        close(out);
        return exit_status_of(child);
    };
    bool starts[kSizes];
    for (int k = 0; k < kSizes; ++k) {
        const int status = run(TALVERN_EMPTY_PROGRAM, k);
        if (status == 125) GTEST_SKIP() << "address randomisation cannot be turned off here";
        starts[k] = status == 0;
    }
    int compared = 0;
    for (int k = 0; k < kSizes; ++k) {
        bool clear = true;
        for (int near = std::max(0, k - 2); near <= std::min(kSizes - 1, k + 2); ++near) clear = clear && starts[near];
        if (!clear) continue;
        ++compared;
        EXPECT_EQ(run(TALVERN_BINARY, k), 0) << "an environment of " << k * kStep << " bytes";
        EXPECT_TRUE(same_bytes(file("out"), expected)) << "an environment of " << k * kStep << " bytes";
    }
    EXPECT_GT(compared, kSizes / 2);
#endif
}

// talvern-batch's reading modes take a storage for each thread that reads
// a file's parts from the heap, and the mode's state for each: under an
// address-space limit that leaves room for a few, fewer threads read, and
// the output is the same; with no room for the first's state, the run
// writes nothing and says so in one line.
TEST_F(Program, ReadingModesUnderASmallAddressSpace) {
    if (kSanitizerBuild) GTEST_SKIP() << "sanitizer build";
    const std::string in_path = put("in.tag", convert(sample_log(3u << 20)));
    const auto run = [&](rlim_t address_space) {
        const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t child = start_process(TALVERN_BATCH_BINARY, {"--mbox", in_path}, [&] {
            if (address_space) {
                const rlimit space{address_space, address_space};
                setrlimit(RLIMIT_AS, &space);
            }
            dup2(out, 1);
            dup2(err, 2);
        });
        close(out);
        close(err);
        return exit_status_of(child);
    };
    ASSERT_EQ(run(0), 0);
    const std::string expected = file("out");
    ASSERT_GT(expected.size(), 3u << 20);
    // From the least limit the program starts under (an emulator may need
    // more than any here), through limits that leave room for a few
    // threads' storage up to all of them. Below it the system may not even
    // load the program.
    rlim_t first = 0;
    for (rlim_t limit = 2u << 20; limit <= (64u << 20) && first == 0; limit += 256u << 10) {
        const int status = run(limit);
        if (status == 0) first = limit;
        if (status != 1) continue;
        EXPECT_EQ(file("out"), "") << limit << " bytes";
        EXPECT_EQ(file("err"), "talvern-batch: no memory for reading\n") << limit << " bytes";
    }
    if (first == 0) GTEST_SKIP() << "the program does not start under 64 MiB here (an emulator?)";
    for (rlim_t limit = first; limit <= first + (16u << 20); limit += 2u << 20) {
        EXPECT_EQ(run(limit), 0) << limit << " bytes";
        EXPECT_TRUE(same_bytes(file("out"), expected)) << limit << " bytes";
    }
}

// The README's address-space figures, from a measurement here: the least
// `ulimit -v` (KiB) under which the static program starts and converts the
// example, every time of several (the address space is laid out at random),
// stays below the limit the README calls enough, and near the floor it
// states ("about N KiB").
TEST_F(Program, AddressSpaceFloorIsBelowTheReadmeFigure) {
#if !defined(__x86_64__) || !defined(TALVERN_EMPTY_PROGRAM) || defined(TALVERN_EMULATOR)
    GTEST_SKIP() << "the README's figures are those of the static build on x86-64";
#else
    if (kSanitizerBuild) GTEST_SKIP() << "sanitizer build";
    std::string readme = read_file(TALVERN_SOURCE_DIR "/README.md");
    std::replace(readme.begin(), readme.end(), '\n', ' ');  // a phrase may run over a line's end
    const auto number_after = [&](const std::string& opening) {
        const std::size_t at = readme.find(opening);
        std::string digits;
        for (std::size_t k = at == std::string::npos ? readme.size() : at + opening.size();
             k < readme.size() && (std::isdigit(static_cast<unsigned char>(readme[k])) || readme[k] == ','); ++k) {
            if (readme[k] != ',') digits += readme[k];
        }
        return digits.empty() ? 0L : std::stol(digits);
    };
    const long enough = number_after("so `ulimit -v ");
    const long stated = number_after("the smallest address-space limit it runs under is about ");
    ASSERT_GT(enough, 0) << "the README names no `ulimit -v` that is enough";
    ASSERT_GT(stated, 0) << "the README states no floor";
    const std::string expected = read_file(TALVERN_SOURCE_DIR "/examples/conference.tag");
    const std::string in_path = put("in", read_file(TALVERN_SOURCE_DIR "/examples/conference.log"));
    const auto converts = [&](long kib, int times) {
        for (int k = 0; k < times; ++k) {
            const int in = open(in_path.c_str(), O_RDONLY);
            const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const pid_t child = start_talvern(in, out, path("err"), [&] {
                const rlimit space{static_cast<rlim_t>(kib) * 1024, static_cast<rlim_t>(kib) * 1024};
                setrlimit(RLIMIT_AS, &space);
            });
            close(in);
            close(out);
            if (exit_status_of(child) != 0 || file("out") != expected) return false;
        }
        return true;
    };
    long low = 1024, high = 64 * 1024;  // fails, converts
    ASSERT_FALSE(converts(low, 1));
    ASSERT_TRUE(converts(high, 1)) << "the program does not start under 64 MiB";
    while (high - low > 4) {
        const long middle = (low + high) / 2;
        (converts(middle, 5) ? high : low) = middle;
    }
    std::printf("the least ulimit -v the program converts the example under: %ld KiB (the README: about %ld, %ld is enough)\n",
                high, stated, enough);
    EXPECT_LT(high, enough) << "the README's `ulimit -v " << enough << "` is not enough";
    EXPECT_TRUE(converts(enough, 20)) << "ulimit -v " << enough;
    // The floor stated is the floor measured, within what machines differ by.
    EXPECT_LE(std::labs(high - stated), stated / 10) << "the README's floor is " << stated << " KiB, measured " << high;
#endif
}

// No thread can start (here: an address-space limit with no room for a
// thread's stack, from just enough for the program up to room for all its
// threads), with a stack limit that the environment all but fills: the run
// goes on without the threads, never on the main thread's stack, and
// converts the log whole. Below the limit where it first starts, the
// system cannot even load it.
TEST_F(Program, NoThreadCanStart) {
    if (kSanitizerBuild) GTEST_SKIP() << "sanitizer build";
    const std::string log = sample_log(1u << 20);
    const std::string expected = convert(log);
    const std::string in_path = put("in", log);
    std::string fill = "FILL=" + std::string(10 * 1024, 'x');
    char* environment[] = {&fill[0], nullptr};
    const auto run = [&](rlim_t address_space) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t child = start_talvern(in, out, path("err"), [&] {
            // The gap before the environment fixed, as in the test above.
            if (personality(ADDR_NO_RANDOMIZE) == -1) _exit(125);
            const rlimit stack{16 * 1024, 16 * 1024};
            const rlimit space{address_space, address_space};
            setrlimit(RLIMIT_STACK, &stack);
            setrlimit(RLIMIT_AS, &space);
            environ = environment;
        });
        close(in);
        close(out);
        return exit_status_of(child);
    };
    constexpr rlim_t kStep = 64 * 1024;
    rlim_t first = 0;
    for (rlim_t limit = 2u << 20; limit < (64u << 20) && first == 0; limit += kStep) {
        const int status = run(limit);
        if (status == 125) GTEST_SKIP() << "address randomisation cannot be turned off here";
        if (status == 0) first = limit;
    }
    ASSERT_NE(first, 0u) << "the program never started";
    for (rlim_t limit = first; limit < first + (2u << 20); limit += kStep) {
        EXPECT_EQ(run(limit), 0) << "an address space of " << limit << " bytes";
        EXPECT_EQ(file("err"), "");
        EXPECT_TRUE(same_bytes(file("out"), expected)) << "an address space of " << limit << " bytes";
    }
}

// A log file cut shorter or written over while it is converted: the run
// goes on to the end of what it can read (at once, for a cut), writes it
// all, and says what became of the log, with status 1.
TEST_F(Program, LogFileChangedWhileRead) {
    const std::string log = sample_log(20u << 20);
    struct Case {
        std::size_t cut_to;     // or ~0: written over in the middle
        const char* line;
    };
    const std::string half = std::to_string(log.size() / 2);
    const std::string cut_half = "TALVERN: the log changed while it was read: cut to " + half + " bytes\r\n";
    const Case cases[] = {
        {0, "TALVERN: the log changed while it was read: cut to 0 bytes\r\n"},
        {log.size() / 2, cut_half.c_str()},
        {~std::size_t{0}, "TALVERN: the log changed while it was read: rewritten\r\n"},
    };
    for (const Case& c : cases) {
        const std::string in_path = put("in", log);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const int in = open(in_path.c_str(), O_RDONLY);
        const pid_t child = start_talvern(in, out[1], path("err"), [] {});
        close(in);
        close(out[1]);
        char byte;
        ASSERT_EQ(read(out[0], &byte, 1), 1);  // started; the reader is slower than the writer
        if (c.cut_to != ~std::size_t{0}) {
            ASSERT_EQ(truncate(in_path.c_str(), static_cast<off_t>(c.cut_to)), 0);
        } else {
            const int over = open(in_path.c_str(), O_WRONLY);
            const std::string other(4096, 'x');
            ASSERT_EQ(pwrite(over, other.data(), other.size(), static_cast<off_t>(log.size() / 2)), 4096);
            // Past the file system's grain, whenever the write came.
            struct stat was;
            ASSERT_EQ(fstat(over, &was), 0);
            const timespec times[2] = {{0, UTIME_OMIT}, {was.st_mtim.tv_sec + 2, 0}};
            ASSERT_EQ(futimens(over, times), 0);
            close(over);
        }
        std::string got(1, byte);
        char chunk[65536];
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
        close(out[0]);
        EXPECT_EQ(exit_status_of(child), 1);
        EXPECT_EQ(file("err"), c.line);
        EXPECT_TRUE(got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0);
        EXPECT_LE(got.size(), convert(log).size() + 4096);
    }
}

// A failed read and a failed write in one run: one line, the read error.
TEST_F(Program, OneDiagnosticForTheRun) {
    EXPECT_EQ(talvern_test::run_process(TALVERN_BINARY, {}, Redirection{"/", "/dev/full", path("err")}), 1);
    EXPECT_EQ(file("err"), "TALVERN: read error: Is a directory\r\n");
}
#endif

}  // namespace
