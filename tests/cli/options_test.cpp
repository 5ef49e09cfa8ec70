// The command line: width, texts, lists, -V and -H.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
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
};

Parsed parse(const std::vector<std::string>& args, talvern::TextForm form = talvern::TextForm::bytes) {
    Parsed p;
    p.arguments = std::make_unique<std::vector<std::string>>(args);
    std::vector<char*> argv;
    for (std::string& a : *p.arguments) argv.push_back(&a[0]);
    p.bad_letter = 0;
    p.outcome = talvern::parse_options(p.settings, talvern::CommandLine{static_cast<int>(argv.size()), argv.data(), form},
                                       p.bad_letter);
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
        {{"--version"}, OptionsOutcome::show_version},
        {{"-Kx", "--help", "-V"}, OptionsOutcome::show_help},
        {{"-H", "--version"}, OptionsOutcome::show_usage},
        {{"--version", "--help"}, OptionsOutcome::show_version},
        {{"--helpme", "--Help", "--version=1", "--", "--h"}, OptionsOutcome::convert},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.first).outcome, c.second) << c.first[0];
    const Outcome help = run("abc\n", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.err.substr(0, 39), "Usage: TALVERN [< INFILE] [> OUTFILE]\r\n");
    EXPECT_EQ(run("abc\n", {"--version"}).err, "TALVERN v4.1\r\n");
}

TEST(Options, CategoryIsDisabledOnlyByTheSameBytes) {
    const Parsed p = parse({"-D" + kTitleWord, "-D", "-DID", "-D" + kDateWord + "x"});
    EXPECT_TRUE(talvern::is_category_disabled(p.settings, kTitleWord.c_str()));
    EXPECT_FALSE(talvern::is_category_disabled(p.settings, kIdWord.c_str())) << "half-width ID is another word";
    EXPECT_FALSE(talvern::is_category_disabled(p.settings, kDateWord.c_str())) << "a longer text is another word";
    EXPECT_FALSE(talvern::is_category_disabled(p.settings, kForumWord.c_str()));
}

}  // namespace
