// The fuzz target's properties over its seed corpus and every finding kept
// as a regression, so that they hold in every test run, not only when
// fuzzing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/properties.h"
#include "support/program_fixture.h"
#include "support/random_log.h"

namespace {

using talvern_test::files_in;

TEST(FuzzProperties, HoldOnTheCorpusAndTheRegressions) {
    std::vector<std::string> files = files_in(TALVERN_SOURCE_DIR "/tests/fuzz/corpus");
    const std::vector<std::string> regressions = files_in(TALVERN_SOURCE_DIR "/tests/fuzz/regressions");
    files.insert(files.end(), regressions.begin(), regressions.end());
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        const talvern_fuzz::Case c =
            talvern_fuzz::decode_case(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        EXPECT_EQ(talvern_fuzz::check_case(c), "") << path;
    }
}

// The checks themselves must notice a broken output.
TEST(FuzzProperties, NoticeBrokenOutput) {
    talvern_fuzz::Case c;
    c.log = "001/002 x\nsecond\nline\n#x\nCCS(N)>\nafter";
    c.read_size = 3;
    ASSERT_EQ(talvern_fuzz::check_case(c), "");
    const std::string tags = "#S\r\n#W80\r\n#T\r\n#K\x82\x4F\x82\x4F\x82\x50\x81\x97\x94\xD4\x8D\x86\r\n";
    const std::string good = "001/002 x\r\nsecond\r\nline\r\n #x\r\n#E\r\nCCS(N)>\r\nafter\r\n";
    EXPECT_EQ(talvern_fuzz::check_output(c, tags + good), "");
    const std::vector<std::string> broken = {
        tags + "001/002 x\r\nsecond\r\n #x\r\n#E\r\nCCS(N)>\r\nafter\r\n",       // a line lost
        tags + "001/002 x\r\nsecond\r\nline\r\n#x\r\n#E\r\nCCS(N)>\r\nafter\r\n",  // the blank missing
        tags + "001/002 x\r\nsecond\nline\r\n #x\r\n#E\r\nCCS(N)>\r\nafter\r\n",    // an LF alone
        tags + "001/002 x\r\nsecond\r\nline\r\n #x\r\nCCS(N)>\r\nafter\r\n",         // frame left open
        tags + "001/002 x\r\nsecond\r\nline\r\n #x\r\n#E\r\n#E\r\nCCS(N)>\r\nafter\r\n",  // #E twice
        tags + "001/002 x\r\nsecond\r\nline\r\n #x#E\r\n\r\nCCS(N)>\r\nafter\r\n",  // a tag mid-line
        tags + good.substr(0, good.size() - 2),                                         // no last line end
    };
    for (const std::string& out : broken) EXPECT_NE(talvern_fuzz::check_output(c, out), "") << out;
}

// A reader that trusts the tag lines must not be misled: a copied "#E" that
// closes a frame early, a "#" line outside a frame or in a message's text.
TEST(FuzzProperties, FramesAsAReaderSeesThem) {
    const std::string tags = "#S\r\n#W80\r\n#T\r\n#Kk\r\n";
    EXPECT_EQ(talvern_fuzz::check_frames(""), "");
    EXPECT_EQ(talvern_fuzz::check_frames("a\r\n" + tags + "001/005 x\r\n #E\r\nbody\r\n#E\r\n #x\r\n"), "");
    const std::vector<std::string> misleading = {
        tags + "001/005 x\r\n#E\r\nbody\r\n#E\r\n",  // the log's own #E
        tags + "001/005 x\r\n#Kx\r\n#E\r\n",            // a keyword line after the text began
        "#x\r\n",                                         // outside a frame
        tags + "001/005 x\r\n",                           // never closed
        tags + "#S\r\n#E\r\n",                            // nested
        tags + "#\r\n#E\r\n",                             // no tag's letter
    };
    for (const std::string& out : misleading) EXPECT_NE(talvern_fuzz::check_frames(out), "") << out;
}

// The properties over logs pieced at random and over the example log with
// lines changed at random, with option texts of the kinds users type.
TEST(FuzzProperties, HoldOnRandomAndMutatedLogs) {
    static const talvern_test::LogPieces pieces{
        {"\r\n", "\n", "\r", "#", "#E", "#S", "#K x", "CCS(N)>", "- FPC  MES(01): 12/34567 -\n", "123/456 ",
         "001/005   ABC01234  TARO              TITLE\r\n", "12345/67890 ", "       92/03/15 12:34  000",
         "\x82\xA0", " ", "text", "\x1a"},
        24, 40, "", "", [](unsigned x) { return std::string(1000 + x % 60, 'L'); },
    };
    std::ifstream in(TALVERN_SOURCE_DIR "/examples/conference.log", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string example = bytes.str();
    ASSERT_FALSE(example.empty());
    const std::vector<std::vector<std::string>> options = {{}, {"-Kk", "-Ff"}, {"-Tt", "-K#x", "-W9"}};
    for (unsigned seed = 1; seed <= 120; ++seed) {
        talvern_fuzz::Case c;
        c.arguments = options[seed % options.size()];
        c.read_size = 1 + seed % 200;
        c.log = talvern_test::random_log(seed, 200 + seed * 17, pieces);
        ASSERT_EQ(talvern_fuzz::check_case(c), "") << "random log, seed " << seed;
        // The example with a tag-like line put in at a line start.
        static const char* const inserts[] = {"#E\r\n", "#S\r\n", "#K x\r\n", "#", "#E"};
        c.log = example;
        std::size_t at = (seed * 7919u) % c.log.size();
        at = seed % 5 == 4 ? c.log.size() : c.log.find('\n', at);
        c.log.insert(at == std::string::npos ? c.log.size() : at + (at < c.log.size()), inserts[seed % 5]);
        ASSERT_EQ(talvern_fuzz::check_case(c), "") << "mutated example, seed " << seed;
    }
}

}  // namespace
