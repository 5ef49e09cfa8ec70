// talvern-batch end to end: folder trees, outputs compared with the
// filter's bytes, the problem lines, killed and concurrent runs, a full
// disk and the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/program_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <poll.h>
#include <sched.h>
#endif

namespace fs = std::filesystem;
using talvern_test::read_file;
using talvern_test::Redirection;
using talvern_test::run_process;
using talvern_test::same_bytes;
using talvern_test::write_file;

namespace {

const std::string kExample = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
const std::vector<std::string> kUtf8Locale = {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"};

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A folder of the test's own, the working folder while the test runs, so
// that paths are given as a user types them.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::u8path(talvern_test::own_temp_path(std::string("batch_") + test->name()));
        before_ = fs::current_path();
        std::error_code ignored;
        fs::remove_all(long_form(root_), ignored);
        fs::create_directories(root_);
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(before_);
        std::error_code ignored;
        fs::remove_all(long_form(root_), ignored);
    }

    // An absolute path in the form that reaches past 260 characters on
    // Windows; as it is elsewhere.
    static fs::path long_form(const fs::path& absolute) {
#ifdef _WIN32
        return fs::path(L"\\\\?\\" + fs::path(absolute).make_preferred().wstring());
#else
        return absolute;
#endif
    }

    // A path with the system's separators in place of "/".
    static std::string with_slashes(std::string p) {
        for (char& c : p) {
            if (c == kSeparator) c = '/';
        }
        return p;
    }

    // Files by their paths, not by the narrow names (Windows' ANSI code page).
    static void write_path(const fs::path& p, const std::string& bytes) { write_file(p, bytes); }
    static std::string read_path(const fs::path& p) { return read_file(p); }

    static void put(const std::string& relative, const std::string& bytes) {
        const fs::path p = fs::u8path(relative);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        write_path(p, bytes);
    }

    static bool exists(const std::string& relative) { return fs::exists(fs::u8path(relative)); }
    static std::string contents(const std::string& relative) { return read_path(fs::u8path(relative)); }

    // What the filter writes for the log.
    std::string filter(const std::string& log, const std::vector<std::string>& args = {}) {
        const std::string out = (root_ / "filter.out").string();
        // The filter is given the log under a plain name of its own.
        const fs::path in = root_ / "filter.in";
        fs::copy_file(fs::u8path(log), in, fs::copy_options::overwrite_existing);
        EXPECT_EQ(run_process(TALVERN_BINARY, args, Redirection{in.string(), out, talvern_test::kNull}), 0);
        fs::remove(in);
        const std::string bytes = read_file(out);
        fs::remove(out);
        return bytes;
    }

    // Runs talvern-batch here; its standard error lands in err_.
    int batch(const std::vector<std::string>& args) {
        const std::string err = (root_ / "batch.err").string();
        const std::string out = (root_ / "batch.out").string();
        const int status = run_process(TALVERN_BATCH_BINARY, args,
                                       Redirection{talvern_test::kNull, out, err, talvern_test::OutputMode::replace, kUtf8Locale});
        err_ = read_file(err);
        fs::remove(err);
        return status;
    }

    // The lines about `log` on standard error.
    std::vector<std::string> lines_about(const std::string& log) const {
        std::vector<std::string> found;
        // A folder given and its entries are joined with the system's separator.
        for (const std::string& line : talvern_test::lines_of(err_)) {
            if (with_slashes(line).rfind(log + ": ", 0) == 0) found.push_back(line);
        }
        return found;
    }

    // Every name below the root made by a run still writing, or killed.
    static std::vector<std::string> leftovers() {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            if (entry.path().filename().u8string().rfind(".talvern-batch-", 0) == 0) found.push_back(entry.path().u8string());
        }
        return found;
    }

    fs::path root_;
    fs::path before_;
    std::string err_;
};

std::string gzip_signature() { return std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "compressed"; }

std::string utf8_log() {
    // 会議室: a UTF-8 capture with characters of three bytes.
    return "- FORUM  \xE4\xBC\x9A\xE8\xAD\xB0\xE5\xAE\xA4 -\r\n"
           "001/005   ABC01234  \xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0  \xE6\x84\x9F\xE6\x83\xB3\r\n"
           "       96/05/12 21:34  000\r\n\xE6\x9C\xAC\xE6\x96\x87\r\n";
}

}  // namespace

// A tree as users have them: each log's output is the filter's bytes, and
// each problem is a line that begins with its log's name.
TEST_F(Batch, TreeOfLogs) {
    struct Row {
        const char* log;
        std::string bytes;
        const char* output;  // null: none may be written
        const char* line;    // a line about the log must hold it; null: no line
    };
    const std::vector<Row> rows = {
        {"LOGS/会議室 ログ.TXT", kExample, "LOGS/会議室 ログ.TAG", nullptr},
        {"LOGS/two words.txt", kExample, "LOGS/two words.tag", nullptr},
        {"LOGS/Mixed.Txt", kExample, "LOGS/Mixed.TAG", nullptr},
        {"LOGS/deep/er/nested.log", kExample, "LOGS/deep/er/nested.tag", nullptr},
        {"LOGS/name.txt/inside.TXT", kExample, "LOGS/name.txt/inside.TAG", nullptr},
        {"LOGS/utf8.txt", utf8_log(), "LOGS/utf8.tag", "looks like UTF-8"},
        {"LOGS/packed.TXT", gzip_signature(), "LOGS/packed.TAG", "gzip-compressed"},
        {"LOGS/plain.txt", "no message here\r\n", "LOGS/plain.tag", "no message was found"},
        {"LOGS/same.txt", kExample, nullptr, "gives the same output"},
        {"LOGS/same.log", kExample, nullptr, "gives the same output"},
        {"LOGS/.hidden.txt", kExample, nullptr, nullptr},
        {"LOGS/notes.md", kExample, nullptr, nullptr},
    };
    for (const Row& row : rows) put(row.log, row.bytes);
#ifndef _WIN32
    fs::create_directory_symlink("../elsewhere", "LOGS/link-to-folder");
    put("elsewhere/outside.txt", kExample);
    fs::create_symlink("missing.txt", "LOGS/dangling.txt");
    fs::create_symlink("two words.txt", "LOGS/file-link.txt");
    // Unreadable: a log that fails on its first read.
    fs::create_symlink("/proc/self/mem", "LOGS/unreadable.txt");
#endif
    EXPECT_EQ(batch({"LOGS"}), 1) << err_;
    for (const Row& row : rows) {
        if (row.output) {
            ASSERT_TRUE(exists(row.output)) << row.output << "\n" << err_;
            EXPECT_TRUE(same_bytes(contents(row.output), filter(row.log))) << row.output;
        }
        const auto lines = lines_about(row.log);
        if (row.line) {
            const bool said = std::any_of(lines.begin(), lines.end(),
                                          [&](const std::string& line) { return line.find(row.line) != std::string::npos; });
            EXPECT_TRUE(said) << row.log << "\n" << err_;
        } else {
            EXPECT_TRUE(lines.empty()) << row.log << ": " << lines[0];
        }
    }
    EXPECT_FALSE(exists("LOGS/same.tag"));
    EXPECT_FALSE(exists("LOGS/.hidden.tag"));
    EXPECT_FALSE(exists("LOGS/notes.TAG"));
#ifndef _WIN32
    EXPECT_FALSE(exists("elsewhere/outside.tag")) << "a link to a folder was followed";
    EXPECT_TRUE(same_bytes(contents("LOGS/file-link.tag"), filter("LOGS/two words.txt")));
    EXPECT_EQ(lines_about("LOGS/dangling.txt").size(), 1u) << err_;
    ASSERT_EQ(lines_about("LOGS/unreadable.txt").size(), 1u) << err_;
    EXPECT_NE(lines_about("LOGS/unreadable.txt")[0].find("read error"), std::string::npos);
    EXPECT_FALSE(exists("LOGS/unreadable.tag"));
    const char* summary = "talvern-batch: 13 logs, ";
#else
    const char* summary = "talvern-batch: 10 logs, ";
#endif
    EXPECT_NE(err_.find(summary), std::string::npos) << err_;
    EXPECT_TRUE(leftovers().empty());
}

// --strict: a warning fails its log, whose older output stays as it was;
// without it the same logs give status 0.
TEST_F(Batch, StrictFailsWarnings) {
    put("logs/good.txt", kExample);
    put("logs/utf8.txt", utf8_log());
    put("logs/plain.txt", "no message\r\n");
    put("logs/plain.tag", "older");
    EXPECT_EQ(batch({"logs"}), 0) << err_;
    EXPECT_NE(err_.find(" 3 converted, 0 kept, 7 messages framed, 2 with a warning, 0 failed"), std::string::npos) << err_;
    put("logs/plain.tag", "older");
    fs::remove("logs/utf8.tag");
    EXPECT_EQ(batch({"--strict", "logs"}), 1);
    EXPECT_EQ(contents("logs/plain.tag"), "older");
    EXPECT_FALSE(exists("logs/utf8.tag"));
    EXPECT_TRUE(same_bytes(contents("logs/good.tag"), filter("logs/good.txt")));
    const auto plain = lines_about("logs/plain.txt");
    ASSERT_EQ(plain.size(), 2u) << err_;
    EXPECT_NE(plain[1].find("older output is left as it was"), std::string::npos) << plain[1];
    ASSERT_EQ(lines_about("logs/utf8.txt").size(), 2u) << err_;
    EXPECT_NE(lines_about("logs/utf8.txt")[1].find("no output is written"), std::string::npos);
    EXPECT_NE(err_.find(" 1 converted, 0 kept, 6 messages framed, 2 with a warning, 2 failed"), std::string::npos) << err_;
}

// The conversion's letters reach every log as the filter reads them.
TEST_F(Batch, LettersAsTheFilterReadsThem) {
    put("logs/a.txt", kExample);
    put("logs/b.TXT", kExample);
    // -T 新作 and -D ハンドル in UTF-8, -w in lower case.
    const std::vector<std::string> letters = {"-w40", "-T\xE6\x96\xB0\xE4\xBD\x9C", "-D\xE3\x83\x8F\xE3\x83\xB3\xE3\x83\x89\xE3\x83\xAB", "-Kx", "-F"};
    std::vector<std::string> args = letters;
    args.push_back("logs");
    EXPECT_EQ(batch(args), 0) << err_;
    const std::string expected = filter("logs/a.txt", letters);
    EXPECT_TRUE(same_bytes(contents("logs/a.tag"), expected));
    EXPECT_TRUE(same_bytes(contents("logs/b.TAG"), expected));
}

// Outputs under --output-dir at each log's place below the folder given; a
// log given by itself lands in the folder.
TEST_F(Batch, OutputDirWithRelativeFolders) {
    put("in/logs/top.txt", kExample);
    put("in/logs/sub/low.LOG", kExample);
    put("single/alone.TXT", kExample);
    fs::create_directories("work");
    fs::current_path("work");
    EXPECT_EQ(batch({"--output-dir=../out/tagged", "../in/logs", "../single/alone.TXT"}), 0) << err_;
    fs::current_path("..");
    EXPECT_TRUE(same_bytes(contents("out/tagged/top.tag"), filter("in/logs/top.txt")));
    EXPECT_TRUE(same_bytes(contents("out/tagged/sub/low.TAG"), filter("in/logs/sub/low.LOG")));
    EXPECT_TRUE(same_bytes(contents("out/tagged/alone.TAG"), filter("single/alone.TXT")));
    EXPECT_FALSE(exists("in/logs/top.tag"));
    // Two logs given by themselves with one name: neither is written.
    put("one/same.txt", kExample);
    put("two/same.txt", kExample);
    EXPECT_EQ(batch({"--output-dir=both", "one/same.txt", "two/same.txt"}), 1);
    EXPECT_FALSE(exists("both/same.tag"));
    EXPECT_EQ(lines_about("one/same.txt").size(), 1u) << err_;
    EXPECT_EQ(lines_about("two/same.txt").size(), 1u) << err_;
}

// --update keeps an output newer than its log and converts one older.
TEST_F(Batch, UpdateKeepsNewerOutputs) {
    put("logs/new.txt", kExample);
    put("logs/old.txt", kExample);
    put("logs/new.tag", "newer");
    put("logs/old.tag", "older");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time("logs/new.txt", now - std::chrono::hours(2));
    fs::last_write_time("logs/new.tag", now - std::chrono::hours(1));
    fs::last_write_time("logs/old.tag", now - std::chrono::hours(3));
    fs::last_write_time("logs/old.txt", now - std::chrono::hours(2));
    EXPECT_EQ(batch({"--update", "--verbose", "logs"}), 0) << err_;
    EXPECT_EQ(contents("logs/new.tag"), "newer");
    EXPECT_TRUE(same_bytes(contents("logs/old.tag"), filter("logs/old.txt")));
    EXPECT_NE(err_.find(" 1 converted, 1 kept, "), std::string::npos) << err_;
    ASSERT_EQ(lines_about("logs/new.txt").size(), 1u);
    EXPECT_NE(lines_about("logs/new.txt")[0].find("kept"), std::string::npos);
}

// An output never replaces its own input, and "-" is the filter itself.
TEST_F(Batch, OutputNeverReplacesItsLog) {
    put("logs/given.tag", kExample);
    EXPECT_EQ(batch({"logs/given.tag"}), 1);
    EXPECT_EQ(contents("logs/given.tag"), kExample);
    ASSERT_EQ(lines_about("logs/given.tag").size(), 1u) << err_;
    EXPECT_NE(lines_about("logs/given.tag")[0].find("replace the log itself"), std::string::npos);
    put("in.log", kExample);
    const std::string out = (root_ / "stdout.tag").string();
    EXPECT_EQ(run_process(TALVERN_BATCH_BINARY, {"-Kk", "-"}, Redirection{"in.log", out, talvern_test::kNull}), 0);
    EXPECT_TRUE(same_bytes(read_file(out), filter("in.log", {"-Kk"})));
}

// Usage errors: one line, status 2, nothing converted.
TEST_F(Batch, UsageErrors) {
    put("logs/a.txt", kExample);
    const std::vector<std::pair<std::vector<std::string>, const char*>> rows = {
        {{"--width=72", "logs"}, "unknown option --width=72"},
        {{"-V", "logs"}, "unknown option -V"},
        {{}, "no log or folder given"},
        {{"--strict"}, "no log or folder given"},
        {{"--output-dir", "logs"}, "--output-dir needs its value"},
        {{"--update=yes", "logs"}, "--update=yes takes no value"},
        {{"-", "logs", "-"}, "- is given twice"},
        {{"--json", "-", "--", "-"}, "- is given twice"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(batch(row.first), 2) << row.second;
        const auto lines = talvern_test::lines_of(err_);
        ASSERT_EQ(lines.size(), 1u) << err_;
        EXPECT_NE(lines[0].find(row.second), std::string::npos) << lines[0];
    }
    EXPECT_FALSE(exists("logs/a.tag"));
    // After "--" a PATH may begin with "-".
    put("-odd.txt", kExample);
    EXPECT_EQ(batch({"--", "-odd.txt"}), 0) << err_;
    EXPECT_TRUE(exists("-odd.tag"));
}

// Long paths with Japanese folder names (past 260 characters on Windows).
TEST_F(Batch, LongJapaneseNames) {
    std::string folder = "LOGS";
    // 会議室ログの保管場所: ten characters a folder, nine folders deep.
    for (int i = 0; i < 9; ++i) folder += "/\xE4\xBC\x9A\xE8\xAD\xB0\xE5\xAE\xA4\xE3\x83\xAD\xE3\x82\xB0\xE3\x81\xAE\xE4\xBF\x9D\xE7\xAE\xA1\xE5\xA0\xB4\xE6\x89\x80" + std::to_string(i);
    folder += "/" + std::string(120, 'n');
    const fs::path absolute = root_ / fs::u8path(folder);
    ASSERT_GT(absolute.u8string().size(), 300u);
    const fs::path made = long_form(absolute);
    fs::create_directories(made);
    write_path(made / "log.txt", kExample);
    EXPECT_EQ(batch({"LOGS"}), 0) << err_;
    const std::string output = read_path(made / "log.tag");
    EXPECT_TRUE(same_bytes(output, read_file(TALVERN_SOURCE_DIR "/examples/conference.tag")));
}

#ifndef _WIN32

// Bytes of a name that a terminal would take for control are shown as "?".
TEST_F(Batch, NamesShownSafely) {
    put("logs/red\x1B[31m.txt", "plain\r\n");
    put("logs/bad\xFF.txt", "plain\r\n");
    EXPECT_EQ(batch({"logs"}), 0);
    EXPECT_NE(err_.find("logs/red?[31m.txt: no message was found"), std::string::npos) << err_;
    EXPECT_NE(err_.find("logs/bad?.txt: no message was found"), std::string::npos) << err_;
    EXPECT_EQ(err_.find('\x1B'), std::string::npos);
    // On standard output too: the lines of --check, a broken frame's and the
    // count, for a tagged file and a log, in parts and as a stream. --list
    // and --mbox write no name; --json writes it exact, in its escapes.
    put("t\x1B]2;x\x07.tag", "#S\r\n#W80\r\nh\r\ns\r\n#Eat\r\n#E\r\n");
    put("c\xC2\x9B" "2J.txt", kExample);
    EXPECT_EQ(batch({"--check", "t\x1B]2;x\x07.tag", "c\xC2\x9B" "2J.txt", "-"}), 1);
    EXPECT_EQ(contents("batch.out"), "t?]2;x?.tag:5: a tag line inside a message's text (a log line beginning with \"#\" "
                                     "written without a blank before it?)\nt?]2;x?.tag: 1 message\nc?2J.txt: 6 messages\n"
                                     "-: 0 messages\n");
    EXPECT_EQ(batch({"--json", "t\x1B]2;x\x07.tag"}), 1);
    EXPECT_EQ(contents("batch.out").rfind("{\"file\":\"t\\u001b]2;x\\u0007.tag\",", 0), 0u) << contents("batch.out");
}

namespace {

// Logs big enough to be cut off at several points of their conversion.
void put_generated_logs(const std::string& folder, int count, const char* size) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string log = folder + "/log" + std::to_string(i) + ".txt";
        ASSERT_EQ(run_process(TALVERN_LOGGEN, {size, std::to_string(i + 1)}, Redirection{"", log, ""}), 0);
    }
}

pid_t start_batch(const std::vector<std::string>& args) {
    return talvern_test::start_process(TALVERN_BATCH_BINARY, args, [] {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    });
}

}  // namespace

// Killed at any point, a run leaves no output that is not the filter's;
// what it leaves is removed by the next run, but never a file that a
// running run still writes.
TEST_F(Batch, KilledRunLeavesNoPartialOutput) {
    put_generated_logs("logs", 6, "6M");
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) expected.push_back(filter("logs/log" + std::to_string(i) + ".txt"));
    for (const int delay_ms : {0, 3, 10, 30, 60, 120}) {
        for (int i = 0; i < 6; ++i) fs::remove("logs/log" + std::to_string(i) + ".tag");
        const pid_t run = start_batch({"logs"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(run, SIGKILL);
        talvern_test::exit_status_of(run);
        for (int i = 0; i < 6; ++i) {
            const std::string output = "logs/log" + std::to_string(i) + ".tag";
            if (exists(output)) {
                EXPECT_TRUE(same_bytes(contents(output), expected[i])) << output << " after " << delay_ms << " ms";
            }
        }
    }
    // What a killed run leaves, and a file a running run holds.
    put("logs/.talvern-batch-1-2.tmp", "left by a killed run");
    put("logs/.talvern-batch-3-4.tmp", "still being written");
    put("logs/.talvern-batch-notes.tmp", "a user's own");
    const int held = open("logs/.talvern-batch-3-4.tmp", O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(batch({"logs"}), 0) << err_;
    std::vector<std::string> left = leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"./logs/.talvern-batch-3-4.tmp", "./logs/.talvern-batch-notes.tmp"}));
    close(held);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(same_bytes(contents("logs/log" + std::to_string(i) + ".tag"), expected[i]));
}

// Two runs at once on one folder: both whole, and nothing left.
TEST_F(Batch, TwoRunsAtOnce) {
    put_generated_logs("logs", 8, "2M");
    const pid_t first = start_batch({"logs"});
    const pid_t second = start_batch({"logs"});
    EXPECT_EQ(talvern_test::exit_status_of(first), 0);
    EXPECT_EQ(talvern_test::exit_status_of(second), 0);
    for (int i = 0; i < 8; ++i) {
        const std::string log = "logs/log" + std::to_string(i) + ".txt";
        EXPECT_TRUE(same_bytes(contents("logs/log" + std::to_string(i) + ".tag"), filter(log)));
    }
    EXPECT_TRUE(leftovers().empty());
}

// A disk that fills in the middle of a log: that log gets no output and
// its line says so; the others are converted.
TEST_F(Batch, FullDisk) {
    fs::create_directories("small");
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (mount("tmpfs", "small", "tmpfs", 0, "size=3m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    put("small/a.txt", kExample);
    put("small/c.txt", kExample);
    put_generated_logs("gen", 1, "1500K");
    fs::copy_file("gen/log0.txt", "small/b.txt");
    // On one processor the logs go one after another, so that only b.txt
    // meets the full disk (at once, a log beside it could meet it too).
    const std::string err = (root_ / "batch.err").string();
    const pid_t run = talvern_test::start_process(TALVERN_BATCH_BINARY, {"small"}, [&] {
        cpu_set_t usable, one;
        sched_getaffinity(0, sizeof usable, &usable);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &usable)) continue;
            CPU_SET(cpu, &one);
            break;
        }
        sched_setaffinity(0, sizeof one, &one);
        const int null = open("/dev/null", O_RDWR);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err_fd, 2);
    });
    const int status = talvern_test::exit_status_of(run);
    err_ = read_file(err);
    const std::string a = exists("small/a.tag") ? contents("small/a.tag") : "";
    const std::string c = exists("small/c.tag") ? contents("small/c.tag") : "";
    const bool b = exists("small/b.tag");
    const auto left = leftovers();
    const auto lines = lines_about("small/b.txt");
    umount("small");
    EXPECT_EQ(status, 1) << err_;
    EXPECT_FALSE(b);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(same_bytes(a, filter(TALVERN_SOURCE_DIR "/examples/conference.log")));
    EXPECT_TRUE(same_bytes(c, a));
    ASSERT_EQ(lines.size(), 1u) << err_;
    EXPECT_NE(lines[0].find("No space left on device; no output is written"), std::string::npos) << lines[0];
}

// A log whose bytes change while it is read (its time stamp moved all the
// while) fails, and no output of it is put in place.
TEST_F(Batch, LogChangedWhileRead) {
    put_generated_logs("logs", 1, "24M");
    put("logs/steady.txt", kExample);
    std::atomic<bool> running{true};
    std::thread toucher([&] {
        for (long n = 1; running; ++n) {
            const timespec times[2] = {{n, 0}, {n, 0}};
            utimensat(AT_FDCWD, "logs/log0.txt", times, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int status = batch({"logs"});
    running = false;
    toucher.join();
    EXPECT_EQ(status, 1) << err_;
    EXPECT_FALSE(exists("logs/log0.tag"));
    const auto lines = lines_about("logs/log0.txt");
    ASSERT_EQ(lines.size(), 1u) << err_;
    EXPECT_NE(lines[0].find("changed while it was read"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; no output is written"), std::string::npos) << lines[0];
    EXPECT_TRUE(same_bytes(contents("logs/steady.tag"), filter("logs/steady.txt")));
    EXPECT_TRUE(leftovers().empty());
}

namespace {

// Runs talvern-batch on "-", its standard input a pipe that the test feeds
// with a pause, its standard error `err_fd`; answers what came out of
// `read_fd` (the pty's other side), or "" for none.
int run_fed_slowly(int err_fd, int read_fd, std::string& said) {
    int feed[2];
    if (pipe(feed) != 0) return -1;
    const pid_t run = talvern_test::start_process(TALVERN_BATCH_BINARY, {"-"}, [&] {
        const int null = open("/dev/null", O_WRONLY);
        dup2(feed[0], 0);
        dup2(null, 1);
        dup2(err_fd, 2);
        close(feed[1]);
    });
    close(feed[0]);
    const ssize_t half = static_cast<ssize_t>(kExample.size() / 2);
    (void)!write(feed[1], kExample.data(), static_cast<size_t>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    (void)!write(feed[1], kExample.data() + half, kExample.size() - static_cast<size_t>(half));
    close(feed[1]);
    const int status = talvern_test::exit_status_of(run);
    char bytes[4096];
    pollfd ready{read_fd, POLLIN, 0};
    while (read_fd >= 0 && poll(&ready, 1, 200) > 0) {
        const ssize_t got = read(read_fd, bytes, sizeof bytes);
        if (got <= 0) break;
        said.append(bytes, static_cast<size_t>(got));
    }
    return status;
}

}  // namespace

// The progress line is drawn on a terminal when the work takes long, and
// cleared before the summary; into a pipe there is none.
TEST_F(Batch, ProgressOnATerminalOnly) {
    int controller = -1, terminal = -1;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    std::string said;
    EXPECT_EQ(run_fed_slowly(terminal, controller, said), 0);
    close(terminal);
    close(controller);
    const std::size_t drawn = said.find("\rtalvern-batch: 0 of 1 logs");
    EXPECT_NE(drawn, std::string::npos) << said;
    const std::size_t summary = said.rfind("talvern-batch: 1 log, ");
    ASSERT_NE(summary, std::string::npos) << said;
    EXPECT_GT(summary, drawn);
    EXPECT_EQ(said.find(" of 1 logs", summary), std::string::npos);
    // Into a pipe.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::string piped;
    EXPECT_EQ(run_fed_slowly(pipe_ends[1], -1, piped), 0);
    close(pipe_ends[1]);
    char bytes[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], bytes, sizeof bytes)) > 0) piped.append(bytes, static_cast<size_t>(got));
    close(pipe_ends[0]);
    EXPECT_EQ(piped.find(" of 1 logs"), std::string::npos) << piped;
    EXPECT_NE(piped.find("talvern-batch: 1 log, "), std::string::npos) << piped;
}

#endif

#ifdef _WIN32

// Dropped onto the program in the Explorer: started with the files as its
// arguments and a console of its own, it converts them and waits for a key
// before that console closes.
TEST_F(Batch, DroppedOntoTheProgram) {
    put("dropped/会議室 ログ.TXT", kExample);
    const fs::path log = root_ / fs::u8path("dropped/会議室 ログ.TXT");
    std::wstring command = L"\"" + fs::u8path(TALVERN_BATCH_BINARY).wstring() + L"\" \"" + log.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                               &startup, &started));
    const fs::path output = root_ / fs::u8path("dropped/会議室 ログ.TAG");
    // Its output, or its end (a console made for it starts slowly under
    // wine while other tests run).
    for (int i = 0; i < 1200 && !fs::exists(output); ++i) {
        if (WaitForSingleObject(started.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    if (!fs::exists(output) && WaitForSingleObject(started.hProcess, 0) == static_cast<DWORD>(WAIT_TIMEOUT)) {
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hProcess);
        CloseHandle(started.hThread);
        GTEST_SKIP() << "the program with a console of its own did not start within 60 s here";
    }
    ASSERT_TRUE(fs::exists(output));
    const std::string expected = read_file(TALVERN_SOURCE_DIR "/examples/conference.tag");
    DWORD status = 1;
    if (WaitForSingleObject(started.hProcess, 500) == WAIT_OBJECT_0) {
        // It could not wait: its console takes no input where there is no
        // display to show it (wine without one; tests/windows/drop gives it
        // a console on a terminal there, and checks the wait).
        GetExitCodeProcess(started.hProcess, &status);
        CloseHandle(started.hProcess);
        CloseHandle(started.hThread);
        EXPECT_EQ(status, 0u);
        EXPECT_TRUE(same_bytes(read_path(output), expected));
        GTEST_SKIP() << "the new console takes no input here: the wait for a key is not checked";
    }
    // A key pressed in its console.
    FreeConsole();
    ASSERT_TRUE(AttachConsole(started.dwProcessId));
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.uChar.UnicodeChar = L' ';
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputW(in, &key, 1, &written));
    CloseHandle(in);
    FreeConsole();
    AttachConsole(ATTACH_PARENT_PROCESS);
    EXPECT_EQ(WaitForSingleObject(started.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    GetExitCodeProcess(started.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    EXPECT_TRUE(same_bytes(read_path(output), expected));
}

#endif
