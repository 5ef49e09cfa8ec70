// Text decoded at speed against the reader of one character at a time:
// every code page 932 code, in every alignment beside ASCII and half-width
// katakana, in pieces that cut characters anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp932.h"
#include "export/values.h"

namespace {

// The UTF-8 of `bytes` as read_cp932 reads them one character at a time,
// and the U+FFFD it gave.
std::string read_one_by_one(const std::string& bytes, unsigned& replaced) {
    std::string utf8;
    replaced = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    while (n > 0) {
        const talvern::Cp932Character c = talvern::read_cp932(p, n);
        std::uint8_t form[4];
        utf8.append(reinterpret_cast<const char*>(form), talvern::put_utf8(c.code_point, form));
        replaced += c.replaced ? 1 : 0;
        p += c.bytes;
        n -= c.bytes;
    }
    return utf8;
}

std::string decode_in_pieces(const std::string& bytes, std::size_t piece, unsigned& replaced) {
    talvern::Cp932Stream stream{0, false, 0, false};
    std::string utf8;
    for (std::size_t at = 0; at < bytes.size() || at == 0; at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        std::vector<std::uint8_t> out(talvern::utf8_room(n));
        const std::size_t length = talvern::utf8_of_piece(stream, reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n,
                                                          at + n >= bytes.size(), out.data());
        utf8.append(reinterpret_cast<const char*>(out.data()), length);
        if (at + n >= bytes.size()) break;
    }
    replaced = stream.replaced;
    return utf8;
}

TEST(Values, TextDecodesAsEachCharacterReadsAlone) {
    // Every lead byte with every trail byte, one by one and in runs, among
    // ASCII (a quote and a control character too), half-width katakana
    // and the bytes of no character.
    std::string text;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
            if (trail % 7 == 0) text += "a";
            if (trail % 11 == 0) text += "\xB1\xDF";  // ｱﾟ
            if (trail % 13 == 0) text += "\x82\xA0\x88\x9F";  // あ亜
        }
        text += "\"\x01xyz0123456789";
    }
    unsigned replaced_alone = 0;
    const std::string expected = read_one_by_one(text, replaced_alone);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                                    std::size_t{4096}, text.size()}) {
        unsigned replaced = 0;
        const std::string got = decode_in_pieces(text, piece, replaced);
        ASSERT_EQ(got, expected) << "pieces of " << piece;
        EXPECT_EQ(replaced, replaced_alone) << "pieces of " << piece;
    }
}

}  // namespace
