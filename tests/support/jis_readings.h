// The eight marks that the code page 932 table writes in their JIS X 0208
// (or JIS X 0201) reading, where code page 932 itself has only a best fit:
// the mark, typed in UTF-8, and its Shift-JIS bytes.
#pragma once

#include <string>

namespace talvern_test {

struct JisReading {
    const char* name;
    unsigned code_point;
    std::string utf8;
    std::string shift_jis;
};

const JisReading kJisReadings[] = {
    {"yen", 0x00A5, "\xC2\xA5", "\x5C"},                           // ¥
    {"overline", 0x203E, "\xE2\x80\xBE", "\x7E"},                  // ‾
    {"wave dash", 0x301C, "\xE3\x80\x9C", "\x81\x60"},             // 〜
    {"double vertical line", 0x2016, "\xE2\x80\x96", "\x81\x61"},  // ‖
    {"minus", 0x2212, "\xE2\x88\x92", "\x81\x7C"},                 // −
    {"cent", 0x00A2, "\xC2\xA2", "\x81\x91"},                      // ¢
    {"pound", 0x00A3, "\xC2\xA3", "\x81\x92"},                     // £
    {"not", 0x00AC, "\xC2\xAC", "\x81\xCA"},                       // ¬
};

}  // namespace talvern_test
