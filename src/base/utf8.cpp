// Unicode's table of well-formed UTF-8 byte sequences.
#include "base/utf8.h"

namespace talvern {

Utf8Character utf8_character(const std::uint8_t* p, std::size_t n) {
    const unsigned b0 = p[0];
    if (b0 < 0x80) return {1, b0, false};
    // The second byte's range depends on the first.
    unsigned length, low = 0x80, high = 0xBF, cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;   // no overlong form
        if (b0 == 0xED) high = 0x9F;  // no surrogate
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;   // no overlong form
        if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {0, 0, false};
    }
    for (unsigned k = 1; k < length; ++k) {
        if (k >= n) return {0, 0, true};
        const unsigned b = p[k];
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {0, 0, false};
        cp = cp << 6 | (b & 0x3F);
    }
    return {length, cp, false};
}

}  // namespace talvern
