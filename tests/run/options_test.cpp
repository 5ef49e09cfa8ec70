// The command line: width, texts, lists, -V and -H.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/options.h"
#include "support/harness.h"
#include "support/sjis.h"

namespace {

using namespace talvern_test;

// The settings point into the arguments, which each result keeps (on the
// heap, where they stay when the result moves).
struct Parsed {
    std::unique_ptr<std::vector<std::string>> arguments;
    talvern::Settings settings;
    talvern::OptionsOutcome outcome;
    char bad_letter;
    talvern::OptionFindings findings;
};

Parsed parse(const std::vector<std::string>& args, talvern::TextForm form = talvern::TextForm::bytes) {
    Parsed p;
    p.arguments = std::make_unique<std::vector<std::string>>(args);
    std::vector<char*> argv;
    for (std::string& a : *p.arguments) argv.push_back(&a[0]);
    p.bad_letter = 0;
    p.outcome = talvern::parse_options(p.settings, talvern::CommandLine{static_cast<int>(argv.size()), argv.data(), form},
                                       p.bad_letter, &p.findings);
    return p;
}

TEST(Options, WidthIsReadAsASignedNumberInRange) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{}, 80},
        {{"-W72"}, 72},
        {{"-w100"}, 100},
        {{"-W+72"}, 72},
        {{"-W12abc"}, 12},
        {{"-W \t 33"}, 33},
        {{"-W0"}, 80},
        {{"-W-5"}, 80},
        {{"-Wabc"}, 80},
        {{"-W"}, 80},
        {{"-W72", "-W0"}, 72},
        {{"-W", "72"}, 80},
        {{"-W32767"}, 32767},
        {{"-W32768"}, 80},
        {{"-W40000"}, 80},
        {{"-W65616"}, 80},
        {{"-W99999999999999999999"}, 80},
        {{"-W7", "-W9"}, 9},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.first);
        EXPECT_EQ(p.outcome, talvern::OptionsOutcome::convert);
        EXPECT_EQ(p.settings.width, c.second) << (c.first.empty() ? "(none)" : c.first[0]);
    }
}

TEST(Options, TextsAreTakenUnchangedAndTheLastCounts) {
    const Parsed none = parse({"LOG.TXT", "x-T"});
    EXPECT_EQ(none.settings.fixed_title, nullptr);
    EXPECT_EQ(none.settings.f_text, nullptr);

    const Parsed p = parse({"-Tfirst", "-t" + kKonnichiwa, "-F", "-f-x"});
    ASSERT_NE(p.settings.fixed_title, nullptr);
    EXPECT_EQ(std::string(p.settings.fixed_title), kKonnichiwa);
    EXPECT_EQ(std::string(p.settings.f_text), "-x");

    const Parsed empty = parse({"-T"});
    ASSERT_NE(empty.settings.fixed_title, nullptr) << "-T alone is an empty title, not none";
    EXPECT_EQ(std::string(empty.settings.fixed_title), "");
    EXPECT_EQ(std::string(p.settings.fixed_title), kKonnichiwa) << "an earlier result keeps its texts";
}

TEST(Options, ListsKeepTheFirst28InOrder) {
    std::vector<std::string> args;
    for (int i = 1; i <= 30; ++i) {
        args.push_back("-K" + std::to_string(i));
        args.push_back("-d" + std::to_string(i));
    }
    args.push_back("-K");
    const Parsed p = parse(args);
    ASSERT_EQ(p.settings.extra_keyword_count, 28);
    ASSERT_EQ(p.settings.disabled_category_count, 28);
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(std::string(p.settings.extra_keywords[i]), std::to_string(i + 1));
        EXPECT_EQ(std::string(p.settings.disabled_categories[i]), std::to_string(i + 1));
    }
    const Parsed e = parse({"-K", "-Kb"});
    ASSERT_EQ(e.settings.extra_keyword_count, 2) << "an empty -K text takes a slot";
    EXPECT_EQ(std::string(e.settings.extra_keywords[0]), "");
}

TEST(Options, OtherArgumentsAreIgnored) {
    const Parsed p = parse({"-", "-X", "-?", "-1", "file.log", "--W50", "W50"});
    EXPECT_EQ(p.outcome, talvern::OptionsOutcome::convert);
    EXPECT_EQ(p.settings.width, 80);
    EXPECT_EQ(p.settings.extra_keyword_count, 0);
    EXPECT_EQ(p.settings.disabled_category_count, 0);
}

TEST(Options, VersionAndUsageStopAtTheFirstOfThem) {
    EXPECT_EQ(parse({"-V"}).outcome, talvern::OptionsOutcome::show_version);
    EXPECT_EQ(parse({"-v"}).outcome, talvern::OptionsOutcome::show_version);
    EXPECT_EQ(parse({"-h"}).outcome, talvern::OptionsOutcome::show_usage);
    EXPECT_EQ(parse({"-H", "-V"}).outcome, talvern::OptionsOutcome::show_usage);
    EXPECT_EQ(parse({"-Kabc", "-Vjunk", "-H"}).outcome, talvern::OptionsOutcome::show_version);

    const Outcome version = run("001/001 x\n", {"-Kabc", "-V"});
    EXPECT_EQ(version.err, "TALVERN v4.1\r\n");
    EXPECT_EQ(version.out, "");
    EXPECT_EQ(version.status, 0);
    const Outcome usage = run("abc\n", {"-W5", "-h", "-V"});
    EXPECT_EQ(usage.err, "Usage: TALVERN [< INFILE] [> OUTFILE]\r\n");
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.status, 0);
}

// The GNU long forms act like -H and -V where they stand; only the exact
// words do.
TEST(Options, LongFormsOfHelpAndVersion) {
    using talvern::OptionsOutcome;
    const std::vector<std::pair<std::vector<std::string>, OptionsOutcome>> cases = {
        {{"--help"}, OptionsOutcome::show_help},
        {{"--version"}, OptionsOutcome::show_long_version},
        {{"-Kx", "--help", "-V"}, OptionsOutcome::show_help},
        {{"-H", "--version"}, OptionsOutcome::show_usage},
        {{"--version", "--help"}, OptionsOutcome::show_long_version},
        {{"--helpme", "--Help", "--version=1", "--", "--h"}, OptionsOutcome::convert},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.first).outcome, c.second) << c.first[0];
}

// --help and --version answer on standard output, so that they can be
// paged; a failed write of the answer is reported as a conversion's is.
TEST(Options, LongFormsAnswerOnStandardOutput) {
    const Outcome help = run("abc\n", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: talvern [OPTION]... < LOG > TAGGED\r\n", 0), 0u) << help.out;
    // The nine -D words, in the character set the texts are typed in.
    EXPECT_NE(help.out.find(" " + kForumWord + " "), std::string::npos);
    Streams utf8;
    utf8.text_form = talvern::TextForm::utf8;
    EXPECT_NE(run("", {"--help"}, utf8).out.find(" \xE3\x83\x95\xE3\x82\xA9\xE3\x83\xBC\xE3\x83\xA9\xE3\x83\xA0 "),  // フォーラム
              std::string::npos);
    const Outcome version = run("abc\n", {"--version"});
    EXPECT_EQ(version.out, "TALVERN v4.1\r\n");
    EXPECT_EQ(version.err, "");
    Streams full;
    full.write_limit = 5;
    for (const char* answer : {"--help", "--version"}) {
        const Outcome failed = run("abc\n", {answer}, full);
        EXPECT_EQ(failed.status, 1) << answer;
        EXPECT_EQ(failed.err, "TALVERN: write error: No space left on device\r\n") << answer;
    }
}

// What the hints are given: the first argument of each kind.
TEST(Options, FindingsNameTheFirstArgumentOfEachKind) {
    struct Case {
        std::vector<std::string> args;
        int talvern::OptionFindings::*kind;
        int index;
    };
    using F = talvern::OptionFindings;
    const std::string utf8_handle = "\xE3\x83\x8F\xE3\x83\xB3\xE3\x83\x89\xE3\x83\xAB";  // ハンドル
    std::vector<std::string> full_list(28, "-Kk");
    full_list.insert(full_list.end(), {"-kx", "-Ky"});
    const std::vector<Case> cases = {
        {{"-W72", "a.log", "b.log"}, &F::file_name, 1},
        {{"-W", "72"}, &F::value_apart, 0},
        {{"-T", "title", "-W72"}, &F::value_apart, 0},
        {{"-W", "-T"}, &F::ignored_width, 0},  // a dash: no value typed apart
        {{"-W0", "-Wabc"}, &F::ignored_width, 0},
        {{"-W72", "-W-5"}, &F::ignored_width, 1},
        {{"-D" + kTitleWord, "-DID", "-Dhandle"}, &F::unknown_category, 1},
        {{"-D"}, &F::unknown_category, 0},
        {full_list, &F::full_list, 28},
        {{"--width=72", "-x"}, &F::unknown_option, 0},
        {{"-T" + utf8_handle, "-K" + utf8_handle}, &F::bytes_text, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.args).findings.*c.kind, c.index) << c.args[0];
    // What is no finding: "-" alone, Shift-JIS texts, the value typed apart
    // is no file name, and in the UTF-8 form nothing is taken as bytes.
    const F none = parse({"-", "-W72", "-T" + kTitleWord, "-D" + kIdWord, "-K", "x"}).findings;
    for (int F::*kind : {&F::file_name, &F::ignored_width, &F::unknown_category, &F::unknown_option, &F::bytes_text})
        EXPECT_EQ(none.*kind, -1);
    EXPECT_EQ(parse({"-W", "72"}).findings.file_name, -1);
    EXPECT_EQ(parse({"-W", "72"}).findings.ignored_width, -1);
    EXPECT_EQ(parse({"-D" + utf8_handle}, talvern::TextForm::utf8).findings.bytes_text, -1);
    EXPECT_EQ(parse({"-D" + utf8_handle}, talvern::TextForm::utf8).findings.unknown_category, -1);
}

TEST(Options, CategoryIsDisabledOnlyByTheSameBytes) {
    const Parsed p = parse({"-D" + kTitleWord, "-D", "-DID", "-D" + kDateWord + "x"});
    EXPECT_TRUE(talvern::is_category_disabled(p.settings, kTitleWord.c_str()));
    EXPECT_FALSE(talvern::is_category_disabled(p.settings, kIdWord.c_str())) << "half-width ID is another word";
    EXPECT_FALSE(talvern::is_category_disabled(p.settings, kDateWord.c_str())) << "a longer text is another word";
    EXPECT_FALSE(talvern::is_category_disabled(p.settings, kForumWord.c_str()));
}

}  // namespace
