// What the first block of the input tells: archive signatures, the
// encodings that no Shift-JIS log is, and lines that end in CR alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run/first_block.h"
#include "fuzz/properties.h"
#include "support/process.h"
#include "support/program_fixture.h"
#include "support/sjis.h"

namespace {

using talvern::InputSign;
using namespace talvern_test;

InputSign sign_of(const std::string& block) {
    return talvern::sign_of_first_block(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
}

const std::string kHeaderLine = "001/005   ABC01234  \x82\xE2\x82\xDC\x82\xBE\x91\xBE\x98\x59        "
                                "\x90\x56\x8D\xEC\x82\x71\x82\x6F\x82\x66\x82\xCC\x8A\xB4\x91\x7A\r\n";  // やまだ太郎 新作ＲＰＧの感想

// A tar archive's first header block, with `magic` at offset 257.
std::string tar_header(const std::string& magic) {
    std::string block(512, '\0');
    block.replace(0, 7, "LOG.TXT");
    block.replace(257, magic.size(), magic);
    return block;
}

// The text with a NUL inserted after every `step` bytes.
std::string with_nuls(const std::string& text, std::size_t step) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += step) out += text.substr(i, step) + '\0';
    return out;
}

// `pairs` half-width katakana in EUC-JP (ｶﾀ...), blanks between them.
std::string half_width_euc(int pairs) {
    std::string out = "CCS(1)> ";
    for (int i = 0; i < pairs; ++i) out += std::string("\x8E") + static_cast<char>(0xB6 + i % 20) + (i % 3 == 2 ? " " : "");
    return out;
}

// An LHA level-0 header's start: its size and checksum, then the method.
std::string lha_header(const std::string& method) { return std::string("\x22\x5A", 2) + method + std::string(8, '\x01'); }

// A PE program's start: "MZ", its header's offset at 0x3C, "PE\0\0" there.
std::string portable_executable() {
    std::string block(0x80, '\x01');
    block.replace(0, 2, "MZ");
    block.replace(0x3C, 4, std::string("\x40\0\0\0", 4));
    block.replace(0x40, 4, std::string("PE\0\0", 4));
    return block;
}

// `n` bytes of text, every `step`-th byte a NUL, in runs (no UTF-16).
std::string binary_block(std::size_t n, std::size_t step) {
    std::string block;
    while (block.size() < n) block += block.size() % (2 * step) == 0 ? std::string(2, '\0') + std::string(2 * step - 2, 'a') : "";
    block.resize(n);
    return block;
}

TEST(FirstBlock, Signs) {
    struct Case {
        const char* name;
        std::string block;
        InputSign sign;
    };
    const std::string kana = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";  // あいう
    const std::string header = in_utf8(kHeaderLine.substr(0, kHeaderLine.size() - 2));
    const std::vector<Case> cases = {
        {"zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8), InputSign::zip},
        {"empty zip", std::string("PK\x05\x06\0\0", 6), InputSign::zip},
        {"gzip", "\x1F\x8B\x08\x00", InputSign::gzip},
        {"bzip2", "BZh91AY&SY", InputSign::bzip2},
        {"xz", std::string("\xFD" "7zXZ\0\0\x04", 8), InputSign::xz},
        {"zstd", "\x28\xB5\x2F\xFD\x24", InputSign::zstd},
        {"7z", "7z\xBC\xAF\x27\x1C\x00\x04", InputSign::seven_zip},
        {"signature cut off by the block", "PK\x03", InputSign::none},
        {"BZh without a block size", "BZh0 words", InputSign::none},
        {"a signature past the start", "log\r\n\x1F\x8B", InputSign::none},
        {"a log in UTF-8", in_utf8(kHeaderLine), InputSign::utf8},
        {"kana in UTF-8", kana + kana + "\r\n", InputSign::utf8},
        // Too short to tell: it would be usual Shift-JIS too.
        {"one kana and a half", kana.substr(0, 7), InputSign::none},
        {"UTF-8 cut off by the block's end", header.substr(0, header.size() - 1), InputSign::utf8},
        {"a byte-order mark, then ASCII", "\xEF\xBB\xBF" "CCS(1)>\r\n", InputSign::utf8},
        {"UTF-8 up to a Ctrl-Z, then anything", header + "\x1A\x82\xA0\x80", InputSign::utf8},
        {"ASCII", "CCS(1)> GO FPCGAME\r\n", InputSign::none},
        {"empty", "", InputSign::none},
        {"Shift-JIS", kHeaderLine, InputSign::none},
        {"UTF-8, then a Shift-JIS byte", kana + "\x82\xA0", InputSign::none},
        // Well-formed UTF-8 that is usual Shift-JIS too: half-width
        // katakana ﾃｽ (C3 BD).
        {"half-width katakana", "\xC3\xBD\r\n", InputSign::none},
        {"Latin-1 bytes", "caf\xE9\r\n", InputSign::none},
        {"a tar header", tar_header("ustar\0" "00"), InputSign::tar},
        {"a GNU tar header", tar_header("ustar  \0"), InputSign::tar},
        {"no tar magic: a block of NULs", tar_header("ustaR\0" "00"), InputSign::binary},
        {"UTF-16 with a mark", in_utf16(kHeaderLine, false, true), InputSign::utf16},
        {"UTF-16 big-endian with a mark", in_utf16(kHeaderLine, true, true), InputSign::utf16},
        {"UTF-16 without a mark", in_utf16(kHeaderLine, false, false), InputSign::utf16_le},
        {"UTF-16 big-endian without a mark", in_utf16(kHeaderLine, true, false), InputSign::utf16_be},
        {"UTF-16 too short to tell", in_utf16("abc", false, false), InputSign::none},
        {"NULs here and there", with_nuls(kHeaderLine + kHeaderLine, 10), InputSign::none},
        {"a NUL every 16 bytes", with_nuls(kHeaderLine + kHeaderLine, 15), InputSign::none},
        {"a NUL behind every line end", with_nuls(kHeaderLine + kHeaderLine + kHeaderLine, kHeaderLine.size()), InputSign::none},
        {"runs of NULs", std::string(64, '\0') + kHeaderLine + std::string(64, '\0'), InputSign::none},
        {"EUC-JP", in_euc_jp(kHeaderLine), InputSign::euc_jp},
        {"EUC-JP cut off by the block's end", in_euc_jp(kHeaderLine).substr(0, 36), InputSign::euc_jp},
        {"too little EUC-JP to tell", in_euc_jp("\x91\xBE\x98\x59"), InputSign::none},  // 太郎
        {"half-width katakana alone", "\xB6\xC0\xB6\xC5\xB6\xC0\xB6\xC5 \xB6\xC0\r\n", InputSign::none},
        {"lines that end in CR", "CCS(1)> GO FPCGAME\rFORUM\r", InputSign::cr_only},
        {"one CR", "CCS(1)> GO FPCGAME\r", InputSign::none},
        {"CR LF cut off", "CCS(1)>\r\nGO FPCGAME\r", InputSign::none},
        {"CRs behind a Ctrl-Z", "CCS(1)>\x1A\r\r", InputSign::none},
        // EUC-JP's half-width katakana (8E A1-DF) are Shift-JIS kanji too:
        // only a block of nothing else past ASCII, 8 pairs or more, is named.
        {"EUC-JP half-width katakana", half_width_euc(8) + "\r\n", InputSign::euc_jp},
        {"seven such pairs", half_width_euc(7) + "\r\n", InputSign::none},
        {"such pairs and a kanji of Shift-JIS", half_width_euc(12) + "\x91\xBE\r\n", InputSign::none},
        {"an LHA archive, stored", lha_header("-lh0-") + "CCS(1)>\r\n", InputSign::lha},
        {"an LHA archive, compressed", lha_header("-lh5-") + std::string("\x9B\x01\x00", 3), InputSign::lha},
        {"-lh at another offset", "x-lh0-abc\r\n", InputSign::none},
        {"a program (ELF)", std::string("\x7F" "ELF\x02\x01\x01\0", 8), InputSign::binary},
        {"a program (PE)", portable_executable(), InputSign::binary},
        {"MZ without PE", "MZ, as a log line may begin\r\n", InputSign::none},
        {"a block an eighth NUL", binary_block(512, 8), InputSign::binary},
        {"fewer NULs", binary_block(512, 9), InputSign::none},
        {"too short to tell", binary_block(504, 8), InputSign::none},
    };
    for (const Case& c : cases) EXPECT_EQ(sign_of(c.block), c.sign) << c.name;
}

TEST(FirstBlock, UnusualShiftJis) {
    struct Case {
        std::string bytes;
        bool unusual;
    };
    const std::vector<Case> cases = {
        {kHeaderLine, false},
        {"\xB1\xB2\xDF", false},       // half-width katakana
        {"\x82", false},               // a lead byte cut off
        {"\x87\x40\xFA\x40", false},   // NEC and IBM rows
        {"a\x80", true},
        {"\xA0", true},
        {"\xFD", true},
        {"\x82\x7F", true},            // no trail byte
        {"\x82\x0A", true},
        {"\x85\x40", true},            // rows without characters
        {"\x86\x9F", true},
        {"\xEB\x40", true},
        {"\xEF\x80", true},
        {"\xF0\x40", true},            // the user-defined area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(talvern::is_unusual_shift_jis(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.unusual)
            << c.bytes;
    }
}

// Real logs never give a sign, whatever size the first block has, and in
// UTF-8 they always do.
void expect_no_sign_in_any_first_block(const std::string& log, const std::string& name) {
    for (std::size_t size = 1; size <= log.size(); size = size * 2 + 1) {
        ASSERT_EQ(sign_of(log.substr(0, size)), InputSign::none) << name << ", first " << size << " bytes";
    }
    ASSERT_EQ(sign_of(log), InputSign::none) << name;
}

// Where a Ctrl-Z in the log's first block ends it early, or -1.
long long early_end_of(const std::string& log) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(log.data());
    const std::size_t n = log.size() < 256 * 1024 ? log.size() : 256 * 1024;
    return talvern::early_end(talvern::first_ctrl_z(bytes, n), static_cast<long long>(log.size())).at;
}

// A Ctrl-Z ends a log early only with more than 16 bytes behind it (an end
// mark and a line end are none), and only where the size is known.
TEST(FirstBlock, CtrlZWellBeforeTheEnd) {
    const std::string text = "CCS(1)> GO FPCGAME\r\n";
    struct Case {
        std::string log;
        long long at;
    } cases[] = {
        {text + "\x1A", -1},
        {text + "\x1A\r\n", -1},
        {text + "\x1A" + std::string(16, 'x'), -1},
        {text + "\x1A" + std::string(17, 'x'), static_cast<long long>(text.size())},
        {"\x1A" + text + text, 0},
        {text + text, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(early_end_of(c.log), c.at) << c.log.size();
    EXPECT_EQ(talvern::early_end(3, -1).at, -1) << "through a pipe";
    EXPECT_EQ(talvern::early_end(3, 100).after, 96);
}

TEST(FirstBlock, RealLogsGiveNoSign) {
    const std::string example = read_file(TALVERN_SOURCE_DIR "/examples/conference.log");
    ASSERT_FALSE(example.empty());
    expect_no_sign_in_any_first_block(example, "the example");
    EXPECT_EQ(early_end_of(example), -1);
    EXPECT_EQ(sign_of(in_utf8(example)), InputSign::utf8);
    EXPECT_EQ(sign_of(in_euc_jp(example)), InputSign::euc_jp);
    EXPECT_EQ(sign_of(in_utf16(example, false, false)), InputSign::utf16_le);
    std::string cr_only = example;
    for (std::size_t at = 0; (at = cr_only.find("\r\n", at)) != std::string::npos;) cr_only.erase(at + 1, 1);
    EXPECT_EQ(sign_of(cr_only), InputSign::cr_only);
    // Inputs the conversion's tests are made of.
    for (const char* folder : {"corpus", "regressions"}) {
        for (const std::string& name : files_in(std::string(TALVERN_SOURCE_DIR "/tests/fuzz/") + folder)) {
            const std::string bytes = read_file(name);
            const std::string input =
                talvern_fuzz::decode_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).log;
            for (std::size_t size = 1; size <= 2 * input.size(); size = size * 2 + 1) {
                const InputSign sign = sign_of(input.substr(0, size));
                ASSERT_TRUE(sign != InputSign::euc_jp && sign != InputSign::utf16_le && sign != InputSign::utf16_be &&
                            sign != InputSign::utf8 && sign != InputSign::binary && sign != InputSign::lha)
                    << name << ", first " << size << " bytes";
            }
        }
    }
#ifdef TALVERN_LOGGEN
    const std::vector<std::vector<std::string>> generated = {
        {"1M", "1"}, {"1M", "2"}, {"1M", "3"}, {"1M", "4"}, {"1M", "5"},
        {"1M", "6", "dense"}, {"1M", "7", "dense"}, {"1M", "8", "flat"}, {"1M", "9", "flat"}};
    for (const std::vector<std::string>& args : generated) {
        const std::string& seed = args[1];
        const std::string path = own_temp_path(std::string("first_block_") + seed + ".log");
        ASSERT_EQ(run_process(TALVERN_LOGGEN, args, Redirection{"", path, ""}), 0);
        const std::string log = read_file(path);
        std::remove(path.c_str());
        ASSERT_EQ(log.size(), 1u << 20);
        expect_no_sign_in_any_first_block(log, std::string("generated log, seed ") + seed);
        EXPECT_EQ(early_end_of(log), -1) << seed;
        // Every 64 KiB block, wherever a read may begin.
        for (std::size_t at = 0; at + 65536 <= log.size(); at += 65536 - 7)
            ASSERT_EQ(sign_of(log.substr(at, 65536)), InputSign::none) << "seed " << seed << ", at " << at;
    }
#endif
}

}  // namespace
