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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/program_fixture.h"
#include "support/sjis.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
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
        for (const std::string& line : talvern_test::own_lines_of(err_)) {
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
        // Archives are named, each once: their logs are not reached.
        {"LOGS/LOGS96.LZH", "\x22\x5A-lh5-", nullptr, "passed over: an archive, whose logs are not read"},
        {"LOGS/old.zip", "PK\x03\x04", nullptr, "passed over: an archive"},
        {"LOGS/day.TXT.GZ", gzip_signature(), nullptr, "passed over: an archive"},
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
            EXPECT_EQ(lines.size(), 1u) << row.log << "\n" << err_;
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

// A tree whose paths are longer than the system's calls take converts,
// beside its logs and under --output-dir, each folder reached through the
// one above it.
TEST_F(Batch, TreeDeeperThanThePathLimit) {
    const std::string level(200, 'd');
#ifdef _WIN32
    // Past Windows' 260; wine resolves every path whole on Linux, up to 4096.
    const int depth = 12;
#else
    const int depth = 24;  // 24 * 201 bytes: past 4096
#endif
    // Runs `what` on the bottom folder below `top`, made where missing.
    const auto at_bottom = [&](const char* top, const std::function<void(const fs::path&)>& what) {
#ifdef _WIN32
        // The long form reaches it whole.
        fs::path folder = long_form(root_ / top);
        fs::create_directory(folder);
        for (int i = 0; i < depth; ++i) fs::create_directory(folder /= level);
        what(folder);
#else
        // No call takes the path whole: the folders one by one.
        const fs::path before = fs::current_path();
        fs::create_directories(top);
        fs::current_path(top);
        for (int i = 0; i < depth; ++i) {
            fs::create_directories(level);
            fs::current_path(level);
        }
        what(".");
        fs::current_path(before);
#endif
    };
    at_bottom("deep", [&](const fs::path& folder) { write_path(folder / "bottom.txt", kExample); });
    EXPECT_EQ(batch({"deep"}), 0) << err_;
    EXPECT_EQ(batch({"--output-dir=out", "deep"}), 0) << err_;
    EXPECT_NE(err_.find("1 log, "), std::string::npos) << err_;
    put("shallow.txt", kExample);
    const std::string expected = filter("shallow.txt");
    for (const char* top : {"deep", "out"}) {
        at_bottom(top, [&](const fs::path& folder) {
            EXPECT_TRUE(same_bytes(read_path(folder / "bottom.tag"), expected)) << top;
        });
    }
}

#ifndef _WIN32
namespace {

mode_t mode_of(const std::string& path) {
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process's umask while it lives.
struct Umask {
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
    mode_t before;
};

bool said(const std::vector<std::string>& lines, const char* text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace

// Root over a folder another user owns: a link of that user's to a file of
// root's is named and passed over, one to the user's own file is followed;
// no output is wider than its log or than the older output it replaces.
TEST_F(Batch, LinksOfAnotherOwnerAndOutputModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    put("home/own.txt", kExample);
    put("home/older.txt", kExample);
    put("home/older.tag", "older");
    put("home/wide.txt", kExample);
    fs::create_symlink("/etc/shadow", "home/notes.txt");
    fs::create_symlink("own.txt", "home/mine.txt");
    ::chmod("home/own.txt", 0600);
    ::chmod("home/older.txt", 0644);
    ::chmod("home/older.tag", 0600);
    ::chmod("home/wide.txt", 0666);
    for (const char* p : {"home", "home/own.txt", "home/older.txt", "home/older.tag", "home/wide.txt", "home/notes.txt",
                          "home/mine.txt"})
        ASSERT_EQ(::lchown(p, nobody->pw_uid, nobody->pw_gid), 0) << p;
    {
        const Umask mask(022);
        EXPECT_EQ(batch({"home"}), 0) << err_;
    }
    EXPECT_FALSE(exists("home/notes.tag"));
    const auto notes = lines_about("home/notes.txt");
    ASSERT_EQ(notes.size(), 1u) << err_;
    EXPECT_NE(notes[0].find("passed over: a link to a file of another owner"), std::string::npos) << notes[0];
    EXPECT_NE(err_.find(" 4 converted, 0 kept, "), std::string::npos) << err_;
    EXPECT_NE(err_.find(" 0 failed, 1 passed over"), std::string::npos) << err_;
    EXPECT_TRUE(same_bytes(contents("home/mine.tag"), filter("home/own.txt")));
    EXPECT_TRUE(same_bytes(contents("home/older.tag"), filter("home/older.txt")));
    const std::vector<std::pair<const char*, mode_t>> modes = {
        {"home/own.tag", 0600}, {"home/mine.tag", 0600}, {"home/older.tag", 0600}, {"home/wide.tag", 0644}};
    for (const auto& [output, mode] : modes) EXPECT_EQ(mode_of(output), mode) << output;
    // Under --output-dir as beside the logs.
    {
        const Umask mask(0);
        EXPECT_EQ(batch({"--output-dir=out", "home"}), 0) << err_;
    }
    EXPECT_FALSE(exists("out/notes.tag"));
    EXPECT_EQ(mode_of("out/own.tag"), 0600u);
    EXPECT_EQ(mode_of("out/wide.tag"), 0666u);
}

// Every path met is converted, failed or passed over, each named, and the
// summary counts them; a loop of links is named as one.
TEST_F(Batch, EveryPathNamedAndCounted) {
    put("logs/good.txt", kExample);
    put("elsewhere/outside.txt", kExample);
    ASSERT_EQ(::mkfifo("logs/fifo.txt", 0600), 0);
    fs::create_symlink("/dev/null", "logs/null.log");
    fs::create_directory_symlink("../elsewhere", "logs/folder.txt");
    fs::create_symlink("loop2.txt", "logs/loop1.txt");
    fs::create_symlink("loop1.txt", "logs/loop2.txt");
    fs::create_symlink("missing.txt", "logs/dangling.txt");
    put("logs/closed/inside.txt", kExample);
    ::chmod("logs/closed", 0);
    if (::geteuid() == 0) {
        // Root lists any folder: run as a user, over the user's own files.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << entry.path();
        }
        const std::string err = (root_ / "batch.err").string();
        const pid_t child = talvern_test::start_process(TALVERN_BATCH_BINARY, {"logs"}, [&] {
            const int into = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(into, 2);
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(126);
        });
        EXPECT_EQ(talvern_test::exit_status_of(child), 1);
        err_ = read_file(err);
    } else {
        EXPECT_EQ(batch({"logs"}), 1) << err_;
    }
    ::chmod("logs/closed", 0700);
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"logs/fifo.txt", "passed over: not a file"},
        {"logs/null.log", "passed over: not a file"},
        {"logs/folder.txt", "passed over: a link to a folder"},
        {"logs/loop1.txt", "cannot be read: the link is in a loop of links"},
        {"logs/loop2.txt", "cannot be read: the link is in a loop of links"},
        {"logs/dangling.txt", "cannot be read: the link leads to nothing"},
    };
    for (const auto& [path, text] : rows) {
        const auto lines = lines_about(path);
        ASSERT_EQ(lines.size(), 1u) << path << "\n" << err_;
        EXPECT_NE(lines[0].find(text), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(said(lines_about("logs/closed"), "cannot be read: Permission denied")) << err_;
    EXPECT_NE(err_.find("talvern-batch: 5 logs, "), std::string::npos) << err_;
    EXPECT_NE(err_.find(" 1 converted, 0 kept, "), std::string::npos) << err_;
    EXPECT_NE(err_.find(" 4 failed, 3 passed over"), std::string::npos) << err_;
    EXPECT_TRUE(exists("logs/good.tag"));
    EXPECT_FALSE(exists("elsewhere/outside.tag"));
    // Given by itself, a loop is named as one too.
    EXPECT_EQ(batch({"logs/loop1.txt"}), 1);
    EXPECT_TRUE(said(lines_about("logs/loop1.txt"), "the link is in a loop of links")) << err_;
}

// The sweep of what killed runs left opens no link: a link of a leftover's
// name is no run's, and is left with what it leads to.
TEST_F(Batch, SweepOpensNoLink) {
    put("logs/a.txt", kExample);
    put("logs/.talvern-batch-1-2.tmp", "left by a killed run");
    put("kept", "another's");
    fs::create_symlink("../kept", "logs/.talvern-batch-5-6.tmp");
    EXPECT_EQ(batch({"logs"}), 0) << err_;
    EXPECT_FALSE(exists("logs/.talvern-batch-1-2.tmp"));
    EXPECT_TRUE(fs::is_symlink("logs/.talvern-batch-5-6.tmp"));
    EXPECT_EQ(contents("kept"), "another's");
}

// A file of /dev or /proc given is read into standard output, as "-" is.
TEST_F(Batch, SystemFilesIntoStandardOutput) {
    put("in.log", kExample);
    const std::string expected = filter("in.log");
    for (const char* path : {"/dev/stdin", "/proc/self/fd/0"}) {
        const std::string out = (root_ / "stdout.tag").string();
        EXPECT_EQ(run_process(TALVERN_BATCH_BINARY, {path}, Redirection{"in.log", out, talvern_test::kNull}), 0) << path;
        EXPECT_TRUE(same_bytes(read_file(out), expected)) << path;
    }
    EXPECT_FALSE(fs::exists("/dev/stdin.TAG"));
}

#ifdef __linux__
namespace {

// The peak resident memory of talvern-batch over `args`, on one processor,
// in KiB.
long peak_kib(const std::vector<std::string>& args) {
    const pid_t child = talvern_test::start_process(TALVERN_BATCH_BINARY, args, [] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
    });
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss;
}

}  // namespace

// Memory does not grow with the number of logs: the walk holds one
// folder's names at a time. The outputs are there and newer (--update), so
// that the run is the walk and each log's look at its output.
TEST_F(Batch, MemoryDoesNotGrowWithTheLogs) {
    const auto make = [](const std::string& top, int folders) {
        for (int f = 0; f < folders; ++f) {
            const std::string folder = top + "/f" + std::to_string(f);
            fs::create_directories(folder);
            for (int n = 0; n < 100; ++n) write_file(folder + "/" + std::to_string(n) + ".txt", "x\r\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int f = 0; f < folders; ++f) {
            for (int n = 0; n < 100; ++n) write_file(top + "/f" + std::to_string(f) + "/" + std::to_string(n) + ".tag", "");
        }
    };
    make("few", 50);
    make("many", 500);
    // The least of three runs each. A run's peak moves by a few pages either
    // way from run to run (up to 256 KiB on a loaded machine, whatever the
    // count): 45,000 more logs that each kept even a path's bytes would add
    // far more than that.
    const auto least = [](const char* top) {
        long kib = peak_kib({"--update", top});
        for (int run = 1; run < 3; ++run) kib = std::min(kib, peak_kib({"--update", top}));
        return kib;
    };
    const long few = least("few");
    const long many = least("many");
    EXPECT_LE(many * 10, few * 11 + 2560) << "5,000 logs: " << few << " KiB; 50,000: " << many << " KiB";
}
#endif
#endif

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

namespace {

// An LHA archive that stores `bytes` as `name` (method -lh0-, a level-0
// header): header size and checksum, method, sizes, time, attribute,
// level, name, CRC-16; then the bytes as they are.
std::string lha_stored(const std::string& name, const std::string& bytes) {
    unsigned crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    const auto le = [](unsigned long value, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
        return out;
    };
    const std::string header = "-lh0-" + le(bytes.size(), 4) + le(bytes.size(), 4) + le(0x2A6E5000, 4) + "\x20" +
                               std::string(1, '\0') + static_cast<char>(name.size()) + name + le(crc, 2);
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    return static_cast<char>(header.size()) + std::string(1, static_cast<char>(sum & 0xFF)) + header + bytes +
           std::string(1, '\0');
}

// A log of half-width katakana in EUC-JP: every byte past ASCII behind 8E.
std::string half_width_euc_log() {
    const std::string kana = "\x8E\xB6\x8E\xC0\x8E\xB6\x8E\xC5";  // ｶﾀｶﾅ
    return "- FORUM  FPCGAME -\r\n001/005   ABC01234  " + kana + "  " + kana + kana + "\r\n"
           "       96/05/12 21:34  000\r\n" + kana + "\r\n";
}

// Each wrong kind of input and the words its one line holds.
struct WrongInput {
    std::string path;
    std::string bytes;
    std::string words;
    bool tagged;
};

std::vector<WrongInput> wrong_inputs() {
    const std::string after(1889, 'x');
    return {
        {"bad/utf8.txt", utf8_log(), "looks like UTF-8", false},
        {"bad/utf16.txt", talvern_test::in_utf16(kExample, false, true), "is UTF-16", false},
        {"bad/euc.txt", talvern_test::in_euc_jp(kExample), "looks like EUC-JP", false},
        {"bad/kana.txt", half_width_euc_log(), "looks like EUC-JP", false},
        {"bad/packed.txt", gzip_signature(), "gzip-compressed", false},
        {"bad/LOG0512.TXT", lha_stored("LOG0512.TXT", kExample), "an LHA archive", false},
        {"bad/program.txt", read_file(TALVERN_BATCH_BINARY), "a program or other binary file", false},
        {"bad/ended.txt", kExample + "\x1A" + after,
         "a Ctrl-Z at byte " + std::to_string(kExample.size()) + " ended the log: 1889 bytes after it were not read", false},
        {"bad/reencoded.tag", talvern_test::in_utf8(read_file(TALVERN_SOURCE_DIR "/examples/conference.tag")),
         "the tagged file looks like UTF-8", true},
    };
}

}  // namespace

// Every wrong input is named in every mode, one line each, the same words;
// --strict fails each (no output, no message read back, status 1);
// --update says the warnings of the outputs it keeps again.
TEST_F(Batch, EveryWrongInputNamedInEveryMode) {
    const std::vector<WrongInput> inputs = wrong_inputs();
    for (const WrongInput& input : inputs) put(input.path, input.bytes);
    // .TXT gives .TAG, .txt .tag.
    const auto output_of = [](const std::string& log) {
        return log.substr(0, log.size() - 4) + (log.back() == 'T' ? ".TAG" : ".tag");
    };
    const auto expect_named = [&](const std::string& mode, bool strict) {
        for (const WrongInput& input : inputs) {
            if (input.tagged && mode.empty()) continue;
            const auto lines = lines_about(input.path);
            ASSERT_EQ(lines.size(), strict ? 2u : 1u) << mode << " " << input.path << "\n" << err_;
            EXPECT_NE(lines[0].find(input.words), std::string::npos) << mode << " " << lines[0];
            if (strict) {
                EXPECT_NE(lines[1].find("--strict: failed for its warning"), std::string::npos) << lines[1];
            }
        }
    };
    for (const std::string mode : {"", "--check", "--list", "--json", "--mbox"}) {
        for (const bool strict : {false, true}) {
            std::vector<std::string> args;
            if (!mode.empty()) args.push_back(mode);
            if (strict) args.push_back("--strict");
            for (const WrongInput& input : inputs) {
                if (!input.tagged || !mode.empty()) args.push_back(input.path);
                if (!input.tagged) fs::remove(fs::u8path(output_of(input.path)));
            }
            EXPECT_EQ(batch(args), strict ? 1 : 0) << mode << "\n" << err_;
            expect_named(mode, strict);
            if (mode.empty()) {
                for (const WrongInput& input : inputs) {
                    if (input.tagged) continue;
                    const std::string output = output_of(input.path);
                    EXPECT_EQ(exists(output), !strict) << output;
                    if (!strict) {
                        EXPECT_TRUE(same_bytes(contents(output), filter(input.path))) << output;
                    }
                }
            } else if (strict) {
                EXPECT_EQ(contents("batch.out"), "") << mode;
            }
            if (mode.empty() && !strict) {
                EXPECT_NE(err_.find(" 8 converted, 0 kept, "), std::string::npos) << err_;
                EXPECT_NE(err_.find(" 8 with a warning, 0 failed"), std::string::npos) << err_;
            }
        }
    }
    // Outputs kept: each log's first block read again.
    ASSERT_EQ(batch({"bad"}), 0) << err_;
    const auto now = fs::file_time_type::clock::now();
    for (const WrongInput& input : inputs) fs::last_write_time(fs::u8path(input.path), now - std::chrono::hours(1));
    std::vector<std::string> args = {"--update"};
    for (const WrongInput& input : inputs) {
        if (!input.tagged) args.push_back(input.path);
    }
    EXPECT_EQ(batch(args), 0) << err_;
    expect_named("", false);
    EXPECT_NE(err_.find(" 0 converted, 8 kept, 0 messages framed, 8 with a warning, 0 failed"), std::string::npos) << err_;
}

// The reading modes walk folders as the conversion does: tagged files, and
// the logs without a tagged file of their output's name beside them, so
// that no message is read twice.
TEST_F(Batch, ReadingModesWalkFolders) {
    put("F/a.txt", kExample);
    put("F/b.txt", kExample);
    put("F/sub/d.log", kExample);
    put("F/notes.md", kExample);
    put("F/ARCH.LZH", "\x22\x5A-lh5-");
    put("F/a.tag", filter("F/a.txt"));
    put("F/c.TAG", filter("F/a.txt"));
    EXPECT_EQ(batch({"--check", "F"}), 0) << err_;
    const std::string sep(1, kSeparator);
    EXPECT_EQ(contents("batch.out"), "F" + sep + "a.tag: 6 messages\nF" + sep + "b.txt: 6 messages\nF" + sep +
                                         "c.TAG: 6 messages\nF" + sep + "sub" + sep + "d.log: 6 messages\n");
    ASSERT_EQ(lines_about("F/ARCH.LZH").size(), 1u) << err_;
    EXPECT_NE(lines_about("F/ARCH.LZH")[0].find("passed over: an archive"), std::string::npos);
    EXPECT_EQ(talvern_test::own_lines_of(err_).size(), 1u) << err_;
    EXPECT_EQ(batch({"--strict", "--json", "F"}), 1) << "the archive is a warning";
    const auto lf_lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lf_lines(contents("batch.out")), 24);
    // A log given and its folder: each input read once.
    EXPECT_EQ(batch({"--list", "F"}), 0) << err_;
    const std::string listed = contents("batch.out");
    // As grep's lines: each begins with its input's name where there are several.
    std::istringstream lines(listed);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(':')));
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names[0], "F" + sep + "a.tag");
    EXPECT_EQ(names[23], "F" + sep + "sub" + sep + "d.log");
    EXPECT_EQ(batch({"--list", "F/a.tag"}), 0) << err_;
    EXPECT_EQ(contents("batch.out").rfind("1996-05-12 21:34 ", 0), 0u) << "one input: no name";
    EXPECT_EQ(batch({"--list", "F" + sep + "b.txt", "F"}), 0) << err_;
    EXPECT_EQ(lf_lines(contents("batch.out")), lf_lines(listed));
    EXPECT_EQ(lf_lines(listed), 24);
    // Standard output that is one of the files in a folder: nothing read.
    EXPECT_EQ(run_process(TALVERN_BATCH_BINARY, {"--list", "F"},
                          Redirection{talvern_test::kNull, "F/c.TAG", talvern_test::kNull, talvern_test::OutputMode::append}),
              1);
    EXPECT_TRUE(same_bytes(contents("F/c.TAG"), filter("F/a.txt")));
}

// On Windows the program expands its wildcards itself, sorted, in every
// mode; a pattern that matches nothing is said and fails the run. Elsewhere
// the shell has expanded them: a "*" left is a name.
TEST_F(Batch, Wildcards) {
    put("F/a.TAG", "#S\r\n#E\r\n");
    put("F/b.TAG", "#S\r\n#E\r\n");
    put("F/c.TXT", kExample);
#ifdef _WIN32
    EXPECT_EQ(batch({"--check", "F/*.TAG", "F\\?.txt"}), 0) << err_;
    EXPECT_EQ(contents("batch.out"), "F/a.TAG: 1 message\nF/b.TAG: 1 message\nF\\c.TXT: 6 messages\n");
    EXPECT_EQ(batch({"--check", "F/*.NONE", "F/a.TAG"}), 1);
    EXPECT_EQ(err_.rfind("talvern-batch: no file matches F/*.NONE\r\n", 0), 0u) << err_;
    EXPECT_EQ(contents("batch.out"), "F/a.TAG: 1 message\n");
    EXPECT_EQ(batch({"F/*.TXT"}), 0) << err_;
    EXPECT_TRUE(exists("F/c.TAG"));
#else
    EXPECT_EQ(batch({"--check", "F/*.TAG"}), 1);
    EXPECT_NE(err_.find("F/*.TAG: cannot be read"), std::string::npos) << err_;
#endif
}

// The lines about the logs come in the walk's order (sorted), whatever
// finished first: large logs that take long between small ones that do not.
TEST_F(Batch, ProblemLinesInTheWalksOrder) {
    std::string large = gzip_signature();
    while (large.size() < (6u << 20)) large += kExample;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        const std::string log = "logs/" + std::to_string(i) + (i % 2 ? "small.txt" : "large.txt");
        put(log, i % 2 ? utf8_log() : large);
        expected.push_back(log);
    }
    put("logs/5z/inside.txt", "no message\r\n");
    put("logs/5z.zip", "PK\x03\x04");
    expected.insert(expected.begin() + 6, {"logs/5z/inside.txt", "logs/5z.zip"});
    for (int run = 0; run < 10; ++run) {
        EXPECT_EQ(batch({"logs"}), 0) << err_;
        std::vector<std::string> said;
        for (const std::string& line : talvern_test::own_lines_of(err_)) {
            const std::string log = with_slashes(line.substr(0, line.find(": ")));
            if (log != "talvern-batch") said.push_back(log);
        }
        ASSERT_EQ(said, expected) << "run " << run << "\n" << err_;
    }
}

// Standard input's bytes count in the summary, from a file or a pipe.
TEST_F(Batch, StandardInputCountedInTheSummary) {
    put("in.txt", kExample);
    const std::string summary = "talvern-batch: 1 log, " + std::to_string(kExample.size()) + " bytes: 1 converted";
    const std::string err = (root_ / "err").string();
    EXPECT_EQ(run_process(TALVERN_BATCH_BINARY, {"-"}, Redirection{(root_ / "in.txt").string(), talvern_test::kNull, err}), 0);
    EXPECT_NE(read_file(err).find(summary), std::string::npos) << read_file(err);
#ifndef _WIN32
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const pid_t run = talvern_test::start_process(TALVERN_BATCH_BINARY, {"-"}, [&] {
        dup2(feed[0], 0);
        dup2(open("/dev/null", O_WRONLY), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        close(feed[1]);
    });
    close(feed[0]);
    EXPECT_EQ(write(feed[1], kExample.data(), kExample.size()), static_cast<ssize_t>(kExample.size()));
    close(feed[1]);
    EXPECT_EQ(talvern_test::exit_status_of(run), 0);
    EXPECT_NE(read_file(err).find(summary), std::string::npos) << "through a pipe: " << read_file(err);
#endif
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
    // Several folders given: each under its own name, as cp -r 1996 1997
    // out/ copies them; folders of one name meet there.
    put("one/sub/deep.txt", kExample);
    put("two/sub/deep.log", kExample);
    put("two/sub/other.txt", kExample);
    EXPECT_EQ(batch({"--output-dir=apart", "one", "two/"}), 0) << err_;
    for (const char* output : {"apart/one/same.tag", "apart/two/same.tag", "apart/one/sub/deep.tag",
                               "apart/two/sub/deep.tag", "apart/two/sub/other.tag"})
        EXPECT_TRUE(exists(output)) << output << "\n" << err_;
    put("1996/one/same.txt", kExample);
    put("1997/one/same.txt", kExample);
    put("1997/one/new.txt", kExample);
    EXPECT_EQ(batch({"--output-dir=merged", "1996/one", "1997/one", "two"}), 1);
    EXPECT_FALSE(exists("merged/one/same.tag"));
    EXPECT_TRUE(exists("merged/one/new.tag"));
    EXPECT_TRUE(exists("merged/two/sub/other.tag"));
    for (const char* log : {"1996/one/same.txt", "1997/one/same.txt"}) {
        ASSERT_EQ(lines_about(log).size(), 1u) << log << "\n" << err_;
        EXPECT_NE(lines_about(log)[0].find("gives the same output"), std::string::npos) << lines_about(log)[0];
    }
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

// Standard output that is one of the inputs, by the file's identity, in
// every mode: refused before anything is read, in one line, status 1;
// every log as it was and no output written.
TEST_F(Batch, OutputThatIsAnInputIsRefused) {
    using talvern_test::OutputMode;
    const std::string none = talvern_test::kNull;
    struct Row {
        std::vector<std::string> args;
        std::string in;    // standard input
        std::string out;   // standard output, opened as `mode` says
        OutputMode mode;
        const char* named;  // the input the line names
    };
    const std::vector<Row> rows = {
        {{"--mbox", "log.txt"}, "log.txt", "log.txt", OutputMode::with_input, "log.txt"},
        {{"--json", "other.txt", "log.txt"}, none, "log.txt", OutputMode::append, "log.txt"},
        {{"--list", "link.txt"}, none, "log.txt", OutputMode::append, "link.txt"},
        {{"--check", "-"}, "log.txt", "link.txt", OutputMode::append, "-"},
        {{"--mbox", "log.tag"}, "log.tag", "log.tag", OutputMode::with_input, "log.tag"},
        {{"other.txt", "-"}, "log.txt", "log.txt", OutputMode::with_input, "-"},
        {{"log.txt", "-"}, "other.txt", "log.txt", OutputMode::append, "log.txt"},
    };
    const std::string tagged = read_file(TALVERN_SOURCE_DIR "/examples/conference.tag");
    for (const Row& row : rows) {
        put("log.txt", kExample);
        put("other.txt", kExample);
        put("log.tag", tagged);
        fs::remove("link.txt");
        fs::create_hard_link("log.txt", "link.txt");
        fs::remove("other.tag");
        const std::string err = (root_ / "batch.err").string();
        const int status = run_process(TALVERN_BATCH_BINARY, row.args, Redirection{row.in, row.out, err, row.mode, kUtf8Locale});
        err_ = read_file(err);
        const std::string what = row.args[0] + " " + row.args.back() + " into " + row.out;
        EXPECT_EQ(status, 1) << what << ": " << err_;
        EXPECT_EQ(contents("log.txt"), kExample) << what;
        EXPECT_EQ(contents("log.tag"), tagged) << what;
        EXPECT_FALSE(exists("other.tag")) << what;
        ASSERT_EQ(talvern_test::own_lines_of(err_).size(), 1u) << what << ": " << err_;
        EXPECT_EQ(lines_about(row.named).size(), 1u) << what << ": " << err_;
        EXPECT_NE(err_.find("send the output to another file"), std::string::npos) << what << ": " << err_;
    }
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
        const auto lines = talvern_test::own_lines_of(err_);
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
    // The files of one folder in the walk's order, by name.
    EXPECT_EQ(contents("batch.out"), "c?2J.txt: 6 messages\nt?]2;x?.tag:5: a tag line inside a message's text (a log "
                                     "line beginning with \"#\" written without a blank before it?)\nt?]2;x?.tag: 1 "
                                     "message\n-: 0 messages\n");
    EXPECT_EQ(batch({"--json", "t\x1B]2;x\x07.tag"}), 1);
    EXPECT_EQ(contents("batch.out").rfind("{\"file\":\"t\\u001b]2;x\\u0007.tag\",", 0), 0u) << contents("batch.out");
#ifndef _WIN32
    // A name in Shift-JIS bytes, as copied off an old disk: in its
    // characters, on standard error, in --check's lines and in JSON.
    const std::string sjis = "old/\x83\x8D\x83O 0512.TXT";  // ログ
    const std::string shown = "old/\xE3\x83\xAD\xE3\x82\xB0 0512.TXT";
    put(sjis, kExample);
    put("old/\x83\x8D\x83O.txt", utf8_log());
    EXPECT_EQ(batch({"--verbose", "old"}), 0) << err_;
    EXPECT_NE(err_.find(shown + ": 6 messages, into old/\xE3\x83\xAD\xE3\x82\xB0 0512.TAG"), std::string::npos) << err_;
    EXPECT_NE(err_.find("old/\xE3\x83\xAD\xE3\x82\xB0.txt: the log looks like UTF-8"), std::string::npos) << err_;
    EXPECT_EQ(batch({"--check", sjis}), 0);
    EXPECT_EQ(contents("batch.out"), shown + ": 6 messages\n");
    EXPECT_EQ(batch({"--json", sjis}), 0);
    EXPECT_EQ(contents("batch.out").rfind("{\"file\":\"" + shown + "\",", 0), 0u) << contents("batch.out");
#endif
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

// A log a terminal program still writes: what it held at the start is
// converted, and one line says how much; --check says the same.
TEST_F(Batch, LogThatGrewWhileRead) {
    put_generated_logs("logs", 1, "24M");
    std::atomic<bool> running{true};
    std::thread writer([&] {
        const int fd = open("logs/log0.txt", O_WRONLY | O_APPEND);
        while (running) {
            (void)!write(fd, "CCS(1)> \r\n", 10);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        close(fd);
    });
    const int converted = batch({"logs"});
    const std::string converting = err_;
    const int checked = batch({"--check", "logs/log0.txt"});
    running = false;
    writer.join();
    EXPECT_EQ(converted, 0) << converting;
    EXPECT_EQ(checked, 0) << err_;
    // Answers N of the one line about the log, or -1.
    const auto first_bytes = [&](const std::string& said) -> long long {
        err_ = said;
        const auto lines = lines_about("logs/log0.txt");
        const std::string opening = "logs/log0.txt: the log grew while it was read: its first ";
        if (lines.size() != 1 || lines[0].rfind(opening, 0) != 0 ||
            lines[0].find(" bytes, as it stood at the start, were converted") == std::string::npos) {
            ADD_FAILURE() << said;
            return -1;
        }
        return std::stoll(lines[0].substr(opening.size()));
    };
    const long long at_start = first_bytes(converting);
    EXPECT_GE(first_bytes(err_), at_start);
    ASSERT_GE(at_start, 24LL << 20);
    put("then.txt", contents("logs/log0.txt").substr(0, static_cast<std::size_t>(at_start)));
    EXPECT_TRUE(same_bytes(contents("logs/log0.tag"), filter("then.txt")));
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
    // Bytes count as they are read: half the log is in before the pause.
    const std::size_t drawn = said.find("\rtalvern-batch: 0 of 1 logs, 1 KB of 1 KB");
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
