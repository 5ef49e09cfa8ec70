// Printable ASCII as full-width Shift-JIS.
#include <gtest/gtest.h>

#include <string>

#include "header/full_width.h"
#include "support/memory_streams.h"

namespace {

std::string full_width(const std::string& field) {
    talvern_test::MemorySink out;
    std::uint8_t storage[16];
    talvern::LogWriter writer = talvern::make_log_writer(talvern_test::byte_sink(out), storage, sizeof storage);
    talvern::Span span = talvern::begin_span<talvern::kMaxSpanBytes>(writer);  // fields of up to 1024 bytes
    talvern::write_full_width(span, reinterpret_cast<const std::uint8_t*>(field.data()), field.size());
    talvern::end_span(writer, span);
    talvern::flush_writer(writer);
    return out.bytes;
}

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
    EXPECT_EQ(full_width(std::string("1\0\x7F\x82\xFF\x1F", 6)), std::string("\x82\x50\0\x7F\x82\xFF\x1F", 7));
    EXPECT_EQ(full_width("\n"), "\r\n") << "a control byte goes out like any written byte";
}

// Every byte value in one field, each after its neighbour; the 95
// printable bytes as the table above gives them, in order.
TEST(FullWidth, EveryByteValueInOneField) {
    std::string field;
    for (int b = 0; b < 256; ++b) field += static_cast<char>(b);
    std::string controls;
    for (int b = 0; b < 0x20; ++b) controls += b == 0x0A ? std::string("\r\n") : std::string(1, static_cast<char>(b));
    std::string high;
    for (int b = 0x7F; b < 256; ++b) high += static_cast<char>(b);
    const std::string printable =
        "\x81\x40\x81\x49\x81\x68\x81\x94\x81\x90\x81\x93\x81\x95\x81\x66"   //  !"#$%&'
        "\x81\x69\x81\x6A\x81\x96\x81\x7B\x81\x43\x81\x7C\x81\x44\x81\x5E"   // ()*+,-./
        "\x82\x4F\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56"   // 01234567
        "\x82\x57\x82\x58\x81\x46\x81\x47\x81\x83\x81\x81\x81\x84\x81\x48"   // 89:;<=>?
        "\x81\x97\x82\x60\x82\x61\x82\x62\x82\x63\x82\x64\x82\x65\x82\x66"   // @ABCDEFG
        "\x82\x67\x82\x68\x82\x69\x82\x6A\x82\x6B\x82\x6C\x82\x6D\x82\x6E"   // HIJKLMNO
        "\x82\x6F\x82\x70\x82\x71\x82\x72\x82\x73\x82\x74\x82\x75\x82\x76"   // PQRSTUVW
        "\x82\x77\x82\x78\x82\x79\x81\x6D\x81\x8F\x81\x6E\x81\x4F\x81\x51"   // XYZ[\\]^_
        "\x81\x65\x82\x81\x82\x82\x82\x83\x82\x84\x82\x85\x82\x86\x82\x87"   // `abcdefg
        "\x82\x88\x82\x89\x82\x8A\x82\x8B\x82\x8C\x82\x8D\x82\x8E\x82\x8F"   // hijklmno
        "\x82\x90\x82\x91\x82\x92\x82\x93\x82\x94\x82\x95\x82\x96\x82\x97"   // pqrstuvw
        "\x82\x98\x82\x99\x82\x9A\x81\x6F\x81\x62\x81\x70\x81\x50";          // xyz{|}~
    const std::string expected = controls + printable + high;
    EXPECT_EQ(full_width(field), expected);
    EXPECT_EQ(full_width(field + field), expected + expected);
}

}  // namespace
