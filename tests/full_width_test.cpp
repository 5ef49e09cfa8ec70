// Printable ASCII as full-width Shift-JIS.
#include <gtest/gtest.h>

#include <string>

#include "header/full_width.h"

namespace {

// The writer's sink: context is the std::string that collects the output, so that string must
// outlive the writer.
int append(void* context, const std::uint8_t* bytes, std::size_t n) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
    return 0;
}

std::string full_width(const std::string& field) {
    std::string out;
    // Kept small so that longer fields overflow it and the writer has to pass bytes on in the
    // middle of a field.
    std::uint8_t storage[16];
    talvern::LogWriter writer = talvern::make_log_writer({append, &out}, storage, sizeof storage);
    talvern::write_full_width(writer, reinterpret_cast<const std::uint8_t*>(field.data()), field.size());
    // Bytes still waiting in storage reach the string only through this flush, so it must come
    // before the return.
    talvern::flush_writer(writer);
    return out;
}

// Digits and letters keep their order under lead byte 0x82: "0" is 0x824F, so "7" is 0x8256.
// Blanks and punctuation have lead byte 0x81 and follow no such run, so each is spelled out.
TEST(FullWidth, WritesTheShiftJisFormOfEachByte) {
    EXPECT_EQ(full_width("ABC"), "\x82\x60\x82\x61\x82\x62");
    EXPECT_EQ(full_width("007"), "\x82\x4F\x82\x4F\x82\x56");
    EXPECT_EQ(full_width("az"), "\x82\x81\x82\x9A");
    EXPECT_EQ(full_width("Z9"), "\x82\x79\x82\x58");
    EXPECT_EQ(full_width(" "), "\x81\x40");
    EXPECT_EQ(full_width("\\~`\"'"), "\x81\x8F\x81\x50\x81\x65\x81\x68\x81\x66");
    EXPECT_EQ(full_width("!#$%&()*+,-./"),
              "\x81\x49\x81\x94\x81\x90\x81\x93\x81\x95\x81\x69\x81\x6A\x81\x96\x81\x7B\x81\x43\x81\x7C\x81\x44"
              "\x81\x5E");
    EXPECT_EQ(full_width(":;<=>?@[]^_{|}"),
              "\x81\x46\x81\x47\x81\x83\x81\x81\x81\x84\x81\x48\x81\x97\x81\x6D\x81\x6E\x81\x4F\x81\x51\x81\x6F"
              "\x81\x62\x81\x70");
    EXPECT_EQ(full_width(""), "");
}

TEST(FullWidth, ByteWithoutAFullWidthFormIsWrittenAsItself) {
    EXPECT_EQ(talvern::to_full_width(0x7F), 0x7F);
    EXPECT_EQ(talvern::to_full_width(0x1F), 0x1F);
    EXPECT_EQ(talvern::to_full_width(0x82), 0x82);
    EXPECT_EQ(talvern::to_full_width(0x41), 0x8260);
    // The explicit lengths keep the NUL in both strings. "1" grows to two bytes and the other four
    // stay single, which makes 6.
    EXPECT_EQ(full_width(std::string("1\0\x7F\x82\xFF", 5)), std::string("\x82\x50\0\x7F\x82\xFF", 6));
    EXPECT_EQ(full_width("\n"), "\r\n") << "a control byte goes out like any written byte";
}

// Every byte value in one field, each after its neighbour: the written
// bytes agree with to_full_width, LF as CR LF.
TEST(FullWidth, EveryByteValueInOneField) {
    std::string field, expected;
    for (int b = 0; b < 256; ++b) {
        field += static_cast<char>(b);
        const std::uint16_t code = talvern::to_full_width(static_cast<std::uint8_t>(b));
        // A code above 0xFF stands for two bytes, written high byte first.
        if (code > 0xFF) {
            expected += static_cast<char>(code >> 8);
            expected += static_cast<char>(code & 0xFF);
        } else {
            expected += b == 0x0A ? std::string("\r\n") : std::string(1, static_cast<char>(b));
        }
    }
    EXPECT_EQ(full_width(field), expected);
    // One field gives 352 bytes: 95 printable ones doubled, 161 others, and the CR added to the
    // LF. Twice over, the 0x00 also follows a 0xFF.
    EXPECT_EQ(full_width(field + field), expected + expected);
}

TEST(FullWidth, EveryPrintableByteHasATwoByteCodeAndNoLineFeed) {
    for (int b = 0x20; b <= 0x7E; ++b) {
        const std::uint16_t code = talvern::to_full_width(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(code >> 8 == 0x81 || code >> 8 == 0x82) << b;
        // A second byte equal to LF would be written as CR LF and break the character apart.
        EXPECT_NE(code & 0xFF, 0x0A) << b;
    }
}

}  // namespace
