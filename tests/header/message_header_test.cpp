// Message headers of both layouts, deletion notices and dated second lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "header/message_header.h"
#include "support/line_util.h"
#include "support/sjis.h"

namespace {

using namespace talvern_test;

const std::string kLayout3 = "123/456 abABC01234cdHANDLEHANDLE1234efTITLE\n";
const std::string kLayout4 = "12345/67890 ABC01234cdHANDLEHANDLE1234eTITLE\n";

TEST(MessageHeader, RecognisesBothLayoutsAndNothingElse) {
    struct Case {
        std::string line;
        int layout;  // 0: no header
    };
    const std::vector<Case> cases = {
        {kLayout3, 3},
        {kLayout4, 4},
        {"123/4567 text\n", 0},
        {"12345/6789 text\n", 0},
        {"1234/5678 x\n", 0},
        {"123456/67890 \n", 0},
        {"123/45678 \n", 0},
        {"12345/678 \n", 0},
        {" 123/456 x\n", 0},
        {"\x82\x50\x82\x51\x82\x52/456 x\n", 0},  // full-width digits １２３
        {"123/456\tx\n", 0},
        {"123/456 \n", 3},
        {"123/456 ", 3},
        {"12345/67890 ", 4},
        {"12345/67890\n", 0},
        {"000/000 \n", 3},
        {"", 0},
        {"\n", 0},
        {std::string("123/456\0", 8), 0},
        {std::string("12\0/456 ", 8), 0},
        {"123/45", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(talvern::header_layout_of(as_line(c.line)), c.layout) << c.line;
        EXPECT_EQ(talvern::is_message_header(as_line(c.line)), c.layout != 0) << c.line;
    }
}

TEST(MessageHeader, DeletionNoticeCountsOnlyWholeAtTheTitlePosition) {
    const std::string head3 = kLayout3.substr(0, 38);
    const std::string head4 = kLayout4.substr(0, 39);
    struct Case {
        std::string line;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {kLayout3, false},
        {kLayout4, false},
        {head3 + kDeletedByPoster + "\n", true},
        {head3 + kDeletedBySysop + "\n", true},
        {head3 + kPosterDeletion + "\n", true},
        {head3 + kSysopDeletion + "\n", true},
        {head4 + kPosterDeletion + "\n", true},
        {head4 + kDeletedBySysop, true},
        {head4.substr(0, 38) + kPosterDeletion + "\n", false},
        {head3 + kPosterDeletion + " and more words\n", true},
        {head3 + kDeletedByPoster.substr(0, 22) + "\n", false},
        {head3 + "TITLE " + kSysopDeletion + "\n", false},
        {head3 + kSysopDeletion.substr(0, 9), false},
        {"123/456 \n", false},
    };
    for (const Case& c : cases) {
        const int layout = talvern::header_layout_of(as_line(c.line));
        ASSERT_NE(layout, 0) << c.line;
        EXPECT_EQ(talvern::is_deleted_message(as_line(c.line), layout), c.deleted) << c.line;
    }
}

TEST(MessageHeader, DateFieldNeedsSevenBytesAndYyMmDd) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"abcdefg93/04/15h12i34jk012\n", true},
        {"abcdefg93/04/15", true},
        {"abcdef93/04/15\n", false},
        {"abcdefg93/4/15\n", false},
        {"abcdefg1993/04/15\n", false},
        {"abcdefg99/99/99\n", true},
        {"\n", false},
        {"", false},
        {std::string("ab\0defg93/04/15\n", 16), true},  // a NUL is a present byte
        {"       92/03/1", false},
        {"\x82\xA0\x82\xA0\x82\xA0 92/03/15\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(talvern::has_date_field(as_line(c.first)), c.second) << c.first;
}

}  // namespace
