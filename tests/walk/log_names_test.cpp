// Which entries of a folder are logs, what their outputs are called, and
// when two outputs are one file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "walk/log_names.h"

namespace {

TEST(LogNames, WhichEntriesAreLogs) {
    const struct {
        const char* name;
        bool log;
    } cases[] = {
        {"LOG.TXT", true},   {"log.txt", true},       {"x.TxT", true},   {"old.Log", true},
        {"a.b.txt", true},   {"x .txt", true},        {".txt", false},   {".profile", false},
        {".old.txt", false}, {"LOG.", false},         {"LOG", false},    {"log.txt.gz", false},
        {"log.tag", false},  {"log.text", false},     {"logtxt", false}, {"log.tx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(talvern::is_log_name(c.name), c.log) << c.name;
}

TEST(LogNames, OutputNames) {
    const struct {
        const char* log;
        const char* output;
    } cases[] = {
        {"LOG.TXT", "LOG.TAG"},   {"log.txt", "log.tag"},      {"x.TxT", "x.TAG"},        {"x.tXT", "x.TAG"},
        {"a.b.txt", "a.b.tag"},   {"it's.v2", "it's.tag"},     {"x.1", "x.TAG"},          {"notes", "notes.TAG"},
        {".profile", ".profile.TAG"}, {"LOG.", "LOG..TAG"},   {"\xE4\xBC\x9A.txt", "\xE4\xBC\x9A.tag"},
    };
    for (const auto& c : cases) {
        char out[64];
        ASSERT_TRUE(talvern::output_name(c.log, out, sizeof out)) << c.log;
        EXPECT_STREQ(out, c.output) << c.log;
    }
    // Room for the name and its NUL, and not one byte less.
    char out[8];
    EXPECT_TRUE(talvern::output_name("abc.txt", out, sizeof out));
    EXPECT_FALSE(talvern::output_name("abcd.txt", out, sizeof out));
}

// Logs whose outputs meet in one file on a system that ignores case in its
// names, and only there.
TEST(LogNames, OutputsThatAreOneFile) {
    const struct {
        const char* a;
        const char* b;
        bool one_where_case_counts;
        bool one_where_case_is_ignored;
    } cases[] = {
        {"x.TAG", "x.TAG", true, true},    {"x.TAG", "x.tag", false, true}, {"LOG.TAG", "log.TAG", false, true},
        {"a.TAG", "b.TAG", false, false},  {"x.TAG", "x.TAG.", false, false}, {"\xC3\x84.tag", "\xC3\xA4.tag", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(talvern::compare_output_names(c.a, c.b, false) == 0, c.one_where_case_counts) << c.a << " " << c.b;
        EXPECT_EQ(talvern::compare_output_names(c.a, c.b, true) == 0, c.one_where_case_is_ignored) << c.a << " " << c.b;
    }
    // The order the outputs are met in: a name before the longer ones it begins.
    EXPECT_LT(talvern::compare_output_names("x.TAG", "x.TAG2", true), 0);
    EXPECT_LT(talvern::compare_output_names("a.TAG", "B.TAG", true), 0);
    EXPECT_GT(talvern::compare_output_names("a.TAG", "B.TAG", false), 0);
}

TEST(LogNames, TemporaryNamesAreKnownAgain) {
    char name[64];
    ASSERT_TRUE(talvern::temporary_name(0x1a2bul, 7, name, sizeof name));
    EXPECT_TRUE(talvern::is_temporary_name(name)) << name;
    for (const char* other : {".talvern-batch-.tmp", ".talvern-batch-1a-7", ".talvern-batch-1A-7.tmp", "talvern-batch-1-7.tmp",
                              ".talvern-batch-1-7-8.tmp", ".talvern-batch-1.tmp", "x.txt"}) {
        EXPECT_FALSE(talvern::is_temporary_name(other)) << other;
    }
}

}  // namespace
