// The reading's fuzz targets' properties over each target's corpus (its
// seeds and every finding kept), so that they hold in every test run, not
// only when fuzzing; and the checks themselves notice broken outputs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/reading_properties.h"
#include "support/program_fixture.h"

namespace {

using talvern_fuzz::ReadingTarget;

TEST(ReadingFuzz, PropertiesHoldOnEachTargetsCorpus) {
    for (const char* name : {"tagged", "check", "list", "json", "mbox"}) {
        ReadingTarget target{};
        ASSERT_TRUE(talvern_fuzz::reading_target_named(name, target));
        const std::vector<std::string> files =
            talvern_test::files_in(std::string(TALVERN_SOURCE_DIR "/tests/fuzz/reading/") + name);
        ASSERT_FALSE(files.empty()) << name;
        for (const std::string& path : files) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            const std::string data = bytes.str();
            EXPECT_EQ(talvern_fuzz::check_reading_case(target, reinterpret_cast<const std::uint8_t*>(data.data()),
                                                       data.size()),
                      "")
                << path;
        }
    }
}

TEST(ReadingFuzz, ChecksNoticeBrokenOutput) {
    const std::string mail = "From nobody@talvern.invalid Thu Jan  1 00:00:00 1970\nFrom: nobody@talvern.invalid\n"
                             "Subject: =?UTF-8?B?44GT?=\n =?UTF-8?B?44KT?=\nMIME-Version: 1.0\n\nFrom-less text\n";
    EXPECT_EQ(talvern_fuzz::check_mbox_output(mail, 1), "");
    const std::vector<std::string> broken_mail = {
        mail.substr(0, mail.size() - 1),                                             // no last line feed
        "From x\nX-Own: y\n\n",                                                       // a header not the program's
        "From x\nSubject: a\x1B" "b\n\n",                                            // a raw control byte
        "From x\nSubject: =?UTF-8?B?G1sySg==?=\n\n",                                  // ESC [2J encoded
        "From x\nFrom: =?UTF-8?B?wo0=?= <a@b>\n\n",                                   // a C1 control encoded
        "From x\nSubject: =?UTF-8?B?/w==?=\n\n",                                      // no UTF-8
        "From x\nSubject: a\n\nFrom y\nSubject: b\n\n",                               // two messages for one
        "From x\nSubject: a\nFrom y\n\n",                                             // headers that do not end
    };
    for (const std::string& out : broken_mail) EXPECT_NE(talvern_fuzz::check_mbox_output(out, 1), "") << out;

    const std::string json = "{\"file\":\"IN\",\"title\":\"\\u001b\xE3\x81\x93\",\"keywords\":[],\"n\":-1.5e3}\n";
    EXPECT_EQ(talvern_fuzz::check_json_output(json, 1), "");
    const std::vector<std::string> broken_json = {
        "{\"a\":\"\x1B\"}\n", "{\"a\":\"\xC0\x80\"}\n", "{\"a\":\"\\ud800\"}\n", "{\"a\":1,}\n", "{\"a\":01}\n",
        "[1]\n", "{\"a\":1}", "{\"a\":1}\n{\"b\":2}\n", "{\"a\":1} x\n",
    };
    for (const std::string& out : broken_json) EXPECT_NE(talvern_fuzz::check_json_output(out, 1), "") << out;

    EXPECT_EQ(talvern_fuzz::check_list_output("1996-05-12 - \xE3\x81\x93 ?[2J\n", 1), "");
    for (const char* out : {"a\x1B[2J\n", "a\xC2\x9B" "2J\n", "a\x7F\n", "a\xFF\n", "a\tb\n", "a\n\n"})
        EXPECT_NE(talvern_fuzz::check_list_output(out, 1), "") << out;

    EXPECT_EQ(talvern_fuzz::check_check_output("IN:5: a frame\nIN: 2 messages\n", 2, 1), "");
    for (const char* out : {"IN: 2 messages\n", "IN:5: a frame\nIN: 1 messages\n", "IN:x: a frame\nIN: 2 messages\n",
                                   "I\x1B:5: a\nIN: 2 messages\n"})
        EXPECT_NE(talvern_fuzz::check_check_output(out, 2, 1), "") << out;
}

}  // namespace
