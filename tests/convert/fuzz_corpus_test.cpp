// The fuzz target's properties over its seed corpus and every finding kept
// as a regression, so that they hold in every test run, not only when
// fuzzing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/properties.h"

namespace {

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') files.push_back(folder + "/" + entry->d_name);
        }
        closedir(dir);
    }
    return files;
}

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

}  // namespace
