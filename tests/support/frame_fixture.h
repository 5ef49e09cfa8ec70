// The worked message of the tests: a layout-3 header by やまだ titled
// こんにちは, dated 92/03/15 12:34 with comment number 000.
#pragma once

#include <string>

#include "support/sjis.h"

namespace talvern_test {

// "- FPC  MES(01):" with the stamp right behind: forum FPC, room empty.
const std::string kFpcHeading = "- FPC  MES(01): 12/34567 -\n";
const std::string kHeader = "001/005   ABC01234  " + kYamada + std::string(10, ' ') + "  " + kKonnichiwa + "\n";
const std::string kSecond = "       92/03/15 12:34  000\n";

// The tag lines that kHeader and kSecond give with no options, after kFpcHeading.
const std::string kHeaderTags = "#S\n#W80\n#T" + kKonnichiwa + "\n#K\x82\x65\x82\x6F\x82\x62" + kAtForum +
                                "\n#K" + full_width_digits("001") + kAtNumber + "\n#K" + kKonnichiwa + kAtTitle +
                                "\n#KABC01234" + kAtId + "\n#K" + kYamada + kAtHandle + "\n";
const std::string kSecondTags = "#K\x1B" "19920315\n#K1234" + kAtTime + "\n#K" + full_width_digits("000") +
                                kAtComment + "\n";

}  // namespace talvern_test
