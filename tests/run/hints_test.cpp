// The hints at common mistakes, end to end: each gives one line on standard
// error, once a run, and changes no output byte and no exit status.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "run/hints.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/program_fixture.h"
#include "support/sjis.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace talvern_test;

const std::string kExample = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");

// How many lines of `err` begin with `words`.
int lines_beginning(const std::string& err, const std::string& words) {
    int count = 0;
    for (const std::string& line : lines_of(err)) count += line.rfind(words, 0) == 0;
    return count;
}

struct HintCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> plain;  // the same run without the mistake
    const char* words;               // how the hint begins
};

// Each mistake made twice still gives its hint once, and the output is that
// of the run without the mistake.
TEST(Hints, CommandLine) {
    const std::string utf8_title = "-T\xE6\x96\xB0\xE4\xBD\x9C";  // -T新作, typed in UTF-8
    std::vector<std::string> full(28, "-Kk");
    std::vector<std::string> overfull = full;
    overfull.insert(overfull.end(), {"-Kx", "-ky"});
    const std::vector<HintCase> cases = {
        {"file names", {"a.log", "-W72", "b.log"}, {"-W72"}, "TALVERN: file names are not read, and a.log is ignored"},
        {"a quoted file name", {"my log.txt", "my log.txt"}, {}, "TALVERN: file names are not read, and \"my log.txt\""},
        {"the command that reads names", {"b.TXT"}, {}, "TALVERN: file names are not read, and b.TXT is ignored: the log comes on standard input, as in talvern < b.TXT > TAGGED, or talvern-batch b.TXT converts"},
        {"a line feed in a name", {"two\nlines"}, {}, "TALVERN: file names are not read, and \"two?lines\""},
        {"a name a shell would expand", {"~old.log"}, {}, "TALVERN: file names are not read, and \"~old.log\""},
        {"value typed apart", {"-W", "72", "-T", "x"}, {"-T"}, "TALVERN: -W 72: the value goes right behind the letter, as in -W72"},
        {"a width typed apart that is none", {"-w", "abc"}, {}, "TALVERN: -w abc: the value goes right behind the letter, as in -W72"},
        {"a line feed typed apart", {"-W", "\n"}, {}, "TALVERN: -W ?: the value goes right behind the letter, as in -W72"},
        {"a text typed apart", {"-T", "x"}, {"-T"}, "TALVERN: -T x: the value goes right behind the letter, as in -Tx"},
        {"width ignored", {"-W0", "-Wabc", "-W-5"}, {}, "TALVERN: -W0 is ignored: -W takes a number from 1 to 32767 right behind the letter, as in -W72"},
        {"unknown category", {"-Dhandle", "-DID"}, {}, "TALVERN: -Dhandle is no category word; the words are"},
        {"unknown category with a control byte", {"-d\x1B[0m"}, {}, "TALVERN: -d?[0m is no category word; the words are"},
        {"full list", overfull, full, "TALVERN: -K past the 28th is ignored"},
        {"unknown options", {"--width=72", "-x"}, {}, "TALVERN: --width=72 is ignored: the options are"},
        {"help asked as on Windows", {"/?", "-?"}, {}, "TALVERN: /? is ignored: talvern --help tells how the command is typed"},
        {"help asked with -?", {"-?"}, {}, "TALVERN: -? is ignored: talvern --help tells how the command is typed"},
        {"UTF-8 read as bytes", {utf8_title, "-F\xC3\xA9"}, {utf8_title, "-F\xC3\xA9"}, "TALVERN: the text of -T is UTF-8, but the locale does not say UTF-8"},
    };
    for (const HintCase& c : cases) {
        const Outcome hinted = run(kExample, c.args);
        const Outcome plain = run(kExample, c.plain);
        EXPECT_EQ(lines_beginning(hinted.err, c.words), 1) << c.name << ": " << hinted.err;
        EXPECT_EQ(lines_of(hinted.err).size(), 1u) << c.name << ": " << hinted.err;
        EXPECT_TRUE(same_bytes(hinted.out, plain.out)) << c.name;
        EXPECT_EQ(hinted.status, plain.status) << c.name;
    }
    // The -D hint names the nine words as they are typed.
    EXPECT_NE(run("", {"-Dx"}).err.find(" \x83\x74\x83\x48\x81\x5B\x83\x89\x83\x80 "), std::string::npos);  // フォーラム
    Streams utf8;
    utf8.text_form = talvern::TextForm::utf8;
    EXPECT_NE(run("", {"-Dx"}, utf8).err.find(" \xE3\x83\x95\xE3\x82\xA9\xE3\x83\xBC\xE3\x83\xA9\xE3\x83\xA0 "), std::string::npos);
    EXPECT_EQ(run("", {utf8_title}, utf8).err, "") << "typed in a UTF-8 locale";
    // In a UTF-8 locale a name's C1 control (CSI) and bytes of no character
    // show as "?" too; as bytes they go as typed.
    EXPECT_EQ(run("", {"a\xC2\x9B" "2Jb\xFF.log"}, utf8).err.rfind("TALVERN: file names are not read, and a?2Jb?.log ", 0), 0u);
    EXPECT_EQ(run("", {"b\xFF.log"}).err.rfind("TALVERN: file names are not read, and b\xFF.log ", 0), 0u);
    // The -D text is shown as it was typed, also where it was turned into Shift-JIS.
    const std::string hiragana = "-D\xE3\x81\xAF\xE3\x82\x93";  // -Dはん
    EXPECT_EQ(run("", {hiragana}, utf8).err.rfind("TALVERN: " + hiragana + " is no category word", 0), 0u);
    EXPECT_EQ(run("", {"-D\x82\xCD\x82\xF1"}).err.rfind("TALVERN: -D\x82\xCD\x82\xF1 is no category word", 0), 0u);
    // No hint before -V, -H or an error that stops the run.
    EXPECT_EQ(run(kExample, {"x.log", "-W0", "-V"}).err, "TALVERN v4.1\r\n");
    EXPECT_EQ(run(kExample, {"x.log", "-T\xE2\x82\xAC"}, utf8).err, "TALVERN: option -T: a character has no Shift-JIS form\r\n");
}

// The input hints, on the stream path and on the conversion in parts: from
// the first block read, once, whatever comes after it.
TEST(Hints, FirstBlockOnBothPaths) {
    std::string utf8_log, gzip_log = std::string("\x1F\x8B\x08\x00", 4), sjis_log;
    while (sjis_log.size() < 64 * 1024) sjis_log += kExample;
    while (utf8_log.size() < 64 * 1024) utf8_log += in_utf8(kExample);
    const std::string utf16_log = in_utf16(sjis_log, false, true), euc_log = in_euc_jp(sjis_log);
    std::string cr_log = sjis_log, tar_log(512, '\0');
    for (std::size_t at = 0; (at = cr_log.find("\r\n", at)) != std::string::npos;) cr_log.erase(at + 1, 1);
    tar_log.replace(257, 6, std::string("ustar\0", 6));
    tar_log += sjis_log;
    for (unsigned k = 0; gzip_log.size() < 64 * 1024; ++k) gzip_log += static_cast<char>(k * 2654435761u >> 24);
    struct Case {
        const char* name;
        const std::string* log;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"UTF-8", &utf8_log, "TALVERN: the log looks like UTF-8, in which the messages found are wrong: "},
        {"UTF-16", &utf16_log, "TALVERN: the log is UTF-16 (Notepad's \"Unicode\"), in which no message is found: "},
        {"EUC-JP", &euc_log, "TALVERN: the log looks like EUC-JP, in which the messages found are wrong: "},
        {"CR line ends", &cr_log, "TALVERN: the log's lines end in CR alone, so that it is one line and no message"},
        {"tar", &tar_log, "TALVERN: the log is a tar archive: unpack it into the program, as in tar -xOf"},
        {"gzip", &gzip_log, "TALVERN: the log is gzip-compressed: unpack it"},
        {"Shift-JIS", &sjis_log, nullptr},
    };
    for (const Case& c : cases) {
        for (const std::size_t part_bytes : {std::size_t{0}, std::size_t{4096}}) {
            Streams streams;
            streams.part_bytes = part_bytes;
            streams.read_chunk = 1000;  // the first block is small: nothing more is waited for
            const Outcome o = run(*c.log, {}, streams);
            const std::string where = std::string(c.name) + (part_bytes ? " in parts" : " as a stream");
            if (c.words) {
                EXPECT_EQ(o.err.rfind(c.words, 0), 0u) << where << ": " << o.err;
                EXPECT_EQ(lines_of(o.err).size(), 1u) << where << ": " << o.err;
            } else {
                EXPECT_EQ(o.err, "") << where;
            }
            EXPECT_TRUE(same_bytes(o.out, convert(*c.log))) << where;
            EXPECT_EQ(o.status, 0) << where;
        }
    }
    // A failed read still gets its one diagnostic, behind the hint.
    Streams failing;
    failing.read_error = EIO;
    const Outcome failed = run(utf8_log, {}, failing);
    EXPECT_EQ(failed.status, 1);
    const std::vector<std::string> lines = lines_of(failed.err);
    ASSERT_EQ(lines.size(), 2u) << failed.err;
    EXPECT_EQ(lines[1].rfind("TALVERN: read error: ", 0), 0u) << failed.err;
}

// Every sign of the first block has its hint, with a fix in the commands of
// either system: on Windows one that Windows has.
TEST(Hints, EverySignOnEitherSystem) {
    using talvern::InputSign;
    using talvern::SysCommands;
    for (int k = static_cast<int>(InputSign::utf8); k <= static_cast<int>(InputSign::binary); ++k) {
        const auto sign = static_cast<InputSign>(k);
        const talvern::InputHintText posix = talvern::input_hint_text(sign, SysCommands::posix);
        const talvern::InputHintText windows = talvern::input_hint_text(sign, SysCommands::windows);
        ASSERT_TRUE(posix.what && posix.fix && windows.what && windows.fix) << k;
        EXPECT_STREQ(posix.what, windows.what) << k;
        const std::string fix = windows.fix;
        for (const char* unix_only : {"iconv", "tr '", "unzip", "gzip -", "bzip2 ", "xz -", "zstd ", "7z x", "lha "}) EXPECT_EQ(fix.find(unix_only), std::string::npos) << fix;
    }
    EXPECT_EQ(talvern::input_hint_text(InputSign::none, SysCommands::posix).what, nullptr);
}

// The built program: a generated log in a file (converted in parts) gives
// no hint; mistakes give theirs, the output stays the conversion's, and
// with standard error closed the status stays 0.
TEST_F(Program, HintsOfTheBuiltProgram) {
#ifdef TALVERN_LOGGEN
    const std::string log = path("generated");
    ASSERT_EQ(run_process(TALVERN_LOGGEN, {"3M", "7"}, Redirection{"", log, ""}), 0);
    EXPECT_EQ(talvern({}, log), 0);
    EXPECT_EQ(file("err"), "");
    EXPECT_TRUE(same_bytes(file("out"), convert(file("generated"))));
#endif
    const std::string gzip = "\x1F\x8B\x08\x00\x1A";
    const std::vector<std::string> mistakes = {"-W72", "-Dx", "-Tt"};
    EXPECT_EQ(talvern(mistakes, put("gz", gzip)), 0);
    const std::vector<std::string> lines = lines_of(file("err"));
    ASSERT_EQ(lines.size(), 2u) << file("err");
    EXPECT_EQ(lines[0].rfind("TALVERN: -Dx is no category word; the words are", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("TALVERN: the log is gzip-compressed", 0), 0u) << lines[1];
    EXPECT_TRUE(same_bytes(file("out"), convert(gzip, mistakes)));
    EXPECT_EQ(talvern(mistakes, path("gz"), true), 0) << "standard error closed";
}

#ifndef _WIN32
// A pseudo-terminal: the master end, and the name of the other.
struct Terminal {
    int master;
    std::string name;
};

Terminal open_terminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {-1, ""};
    return {master, ptsname(master)};
}

// Standard input a terminal: the hint says how to give the log and how to
// end the typing, and what is typed is converted.
TEST_F(Program, TerminalOnStandardInput) {
    const Terminal terminal = open_terminal();
    ASSERT_GE(terminal.master, 0);
    const int typing = open(terminal.name.c_str(), O_RDWR | O_NOCTTY);
    const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = start_talvern(typing, out, path("err"), [] {});
    close(typing);
    close(out);
    // A line, then the end of the typing (Ctrl-D at a line's start).
    ASSERT_EQ(write(terminal.master, "abc\n\x04", 5), 5);
    EXPECT_EQ(exit_status_of(child), 0);
    close(terminal.master);
    EXPECT_EQ(file("out"), "abc\r\n");
    EXPECT_EQ(lines_beginning(file("err"), "TALVERN: the log is read from the terminal: give it as talvern < LOG > TAGGED, "
                                           "or end the typing with Ctrl-D"), 1)
        << file("err");
    EXPECT_EQ(lines_of(file("err")).size(), 1u) << file("err");
}

// Standard output a terminal: the hint says the file is Shift-JIS and wants
// a ">", after the last line of the output, where the screen still shows
// it; what reaches the terminal before it is the conversion.
TEST_F(Program, TerminalOnStandardOutput) {
    const Terminal terminal = open_terminal();
    ASSERT_GE(terminal.master, 0);
    const int screen = open(terminal.name.c_str(), O_RDWR | O_NOCTTY);
    const int in = open(put("in", "abc\ndef\n").c_str(), O_RDONLY);
    // The terminal passes the bytes as they are written; errors go there too.
    const pid_t child = start_talvern(in, screen, path("err"), [] {
        termios raw;
        tcgetattr(1, &raw);
        cfmakeraw(&raw);
        tcsetattr(1, TCSANOW, &raw);
        dup2(1, 2);
    });
    close(in);
    close(screen);
    EXPECT_EQ(exit_status_of(child), 0);
    std::string shown;
    char block[256];
    for (ssize_t n; (n = read(terminal.master, block, sizeof block)) > 0;) shown.append(block, static_cast<std::size_t>(n));
    close(terminal.master);
    EXPECT_EQ(shown, "abc\r\ndef\r\nTALVERN: the tagged file is Shift-JIS and goes to the terminal: put it into a file "
                     "with >, as in talvern < LOG > TAGGED\r\n");
}
#endif

}  // namespace
