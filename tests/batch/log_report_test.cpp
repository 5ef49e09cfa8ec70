// A log's conversion as talvern-batch sees it, in-process: the call's
// report of values, and the lines the program says of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/report.h"
#include "run/conversion_call.h"
#include "run/hints.h"
#include "support/program_fixture.h"
#include "support/memory_streams.h"
#include "sys/console.h"

namespace {

using talvern::InputChange;
using talvern::InputSign;
using talvern::InputVerdict;

const std::string kExample = talvern_test::read_file(TALVERN_SOURCE_DIR "/examples/conference.log");

struct Converted {
    talvern::ConversionReport report;
    std::string out;
    std::string lines;                        // what talvern-batch says of the log
    std::vector<std::size_t> written_at_sign;  // output bytes written when the sign was handed over
};

struct Log {
    std::string bytes;
    int read_error = 0;                           // the source fails so after its bytes
    std::size_t write_limit = ~std::size_t{0};    // the sink fails past so many bytes
    InputVerdict verdict = {InputChange::none, 0, -1};  // what the log's check finds at its end
    std::size_t part_bytes = 0;                   // set: read from its file, in parts of so many bytes
};

InputVerdict verdict_of(void* context) { return *static_cast<const InputVerdict*>(context); }

Converted convert(const Log& log) {
    Converted c;
    talvern_test::MemorySource source{&log.bytes, 0, 4096, log.read_error};
    talvern_test::MemorySink sink;
    sink.limit = log.write_limit;
    talvern_test::StringFile file{&log.bytes};
    const talvern::FileSource as_file = talvern_test::file_source(file);
    InputVerdict verdict = log.verdict;
    talvern::ConversionInput input;
    input.in = talvern_test::byte_source(source);
    input.file = log.part_bytes ? &as_file : nullptr;
    input.check = talvern::InputCheck{verdict_of, &verdict};
    input.part_bytes = log.part_bytes ? log.part_bytes : talvern::kPartBytes;
    talvern::ConversionOutput output;
    output.out = talvern_test::byte_sink(sink);
    output.costs_copying = true;
    // As talvern-batch wires a converting thread's storage.
    static auto* buffers = new talvern::ConversionBuffers;
    talvern::ConversionStorage storage{};
    talvern::wire_conversion_storage(storage, *buffers, true);
    struct Seen {
        Converted* c;
        talvern_test::MemorySink* sink;
    } seen{&c, &sink};
    const talvern::SignWatch watch{[](void* context, InputSign) {
                                       auto& s = *static_cast<Seen*>(context);
                                       s.c->written_at_sign.push_back(s.sink->written);
                                   },
                                   &seen};
    const talvern::RunProcessors processors{4, 4, 0};
    c.report = talvern::run_conversion(talvern::Settings{}, input, output, processors, storage, watch);
    c.out = sink.bytes;
    talvern_test::MemorySink said;
    std::uint8_t block[256];
    talvern::LogWriter errors = talvern::make_log_writer(talvern_test::byte_sink(said), block, sizeof block);
    talvern::Reporter reporter{&errors, talvern::TextForm::utf8, false, 0};
    talvern::say_conversion_report(reporter, "a.txt", c.report, "; no output is written");
    talvern::flush_writer(errors);
    // The writer ends lines in CR LF; the sink for a person takes them as LF.
    for (const char b : said.bytes) {
        if (b != '\r') c.lines += b;
    }
    return c;
}

std::string hint_line(InputSign sign) {
    const talvern::InputHintText text = talvern::input_hint_text(sign, talvern::sys_commands());
    return std::string("a.txt: ") + text.what + ": " + text.fix + "\n";
}

TEST(LogReport, AWholeConversionIsOneStateOfTheLogAndSaysNothing) {
    for (const std::size_t part_bytes : {std::size_t{0}, std::size_t{512}}) {
        std::string log;
        for (int i = 0; i < 40; ++i) log += kExample;
        Log in;
        in.bytes = log;
        in.part_bytes = part_bytes;
        const Converted c = convert(in);
        EXPECT_EQ(c.report.frames, 6 * 40) << part_bytes;
        EXPECT_EQ(c.report.read_error, 0);
        EXPECT_EQ(c.report.write_error, 0);
        EXPECT_EQ(c.report.change.change, InputChange::none);
        EXPECT_EQ(c.report.sign, InputSign::none);
        EXPECT_EQ(c.report.read_in_parts, part_bytes != 0);
        EXPECT_TRUE(talvern::converted_whole(c.report));
        EXPECT_EQ(c.lines, "");
        // The sign is handed over once, before the output's first byte.
        EXPECT_EQ(c.written_at_sign, std::vector<std::size_t>{0});
        EXPECT_FALSE(c.out.empty());
    }
}

TEST(LogReport, EachFailureIsAValueAndOneLine) {
    const std::string eio = std::strerror(EIO);
    const std::string enospc = std::strerror(ENOSPC);
    constexpr std::size_t kAll = ~std::size_t{0};
    const InputVerdict none{InputChange::none, 0, -1};
    const InputVerdict rewritten{InputChange::rewritten, 0, -1};
    struct Case {
        const char* what;
        int fails_with;           // the source's error after its bytes
        std::size_t write_limit;  // bytes the sink takes
        InputVerdict verdict;     // the log's check at its end
        int read_error;
        int write_error;
        InputChange change;
        std::string lines;
    } cases[] = {
        {"read error", EIO, kAll, none, EIO, 0, InputChange::none, "a.txt: read error: " + eio + "; no output is written\n"},
        {"write error", 0, 100, none, 0, ENOSPC, InputChange::none,
         "a.txt: write error: " + enospc + "; no output is written\n"},
        {"rewritten", 0, kAll, rewritten, 0, 0, InputChange::rewritten,
         "a.txt: the log changed while it was read: rewritten; no output is written\n"},
        {"cut", 0, kAll, {InputChange::cut, 1200, -1}, 0, 0, InputChange::cut,
         "a.txt: the log changed while it was read: cut to 1200 bytes; no output is written\n"},
        // What the log became is judged only where both streams held: the
        // failure is the first one.
        {"read error in a changed log", EIO, kAll, rewritten, EIO, 0, InputChange::none,
         "a.txt: read error: " + eio + "; no output is written\n"},
        {"read error beside a write error", EIO, 100, none, EIO, ENOSPC, InputChange::none,
         "a.txt: read error: " + eio + "; no output is written\n"},
    };
    for (const Case& k : cases) {
        Log log;
        log.bytes = kExample;
        log.read_error = k.fails_with;
        log.write_limit = k.write_limit;
        log.verdict = k.verdict;
        const Converted c = convert(log);
        EXPECT_EQ(c.report.read_error, k.read_error) << k.what;
        EXPECT_EQ(c.report.write_error, k.write_error) << k.what;
        EXPECT_EQ(c.report.change.change, k.change) << k.what;
        EXPECT_FALSE(talvern::converted_whole(c.report)) << k.what;
        EXPECT_EQ(c.lines, k.lines) << k.what;
    }
}

TEST(LogReport, EachSignOfTheFirstBlockComesBeforeTheOutputAndLeadsTheLines) {
    const std::string utf8_log = "\xE4\xBC\x9A\xE8\xAD\xB0\xE5\xAE\xA4\xEF\xBC\x81\r\n";  // 会議室！
    const struct {
        InputSign sign;
        std::string first_block;
    } cases[] = {
        {InputSign::utf8, utf8_log},
        {InputSign::utf16, std::string("\xFF\xFE", 2) + std::string("a\0b\0", 4)},
        {InputSign::cr_only, "one\rtwo\rthree\r"},
        {InputSign::zip, std::string("PK\x03\x04", 4) + "rest"},
        {InputSign::gzip, std::string("\x1F\x8B\x08\x00", 4)},
        {InputSign::tar, std::string(257, '\0') + "ustar" + std::string(250, '\0')},
    };
    for (const auto& k : cases) {
        Log log;
        log.bytes = k.first_block;
        const Converted c = convert(log);
        EXPECT_EQ(c.report.sign, k.sign) << static_cast<int>(k.sign);
        EXPECT_EQ(c.written_at_sign, std::vector<std::size_t>{0}) << static_cast<int>(k.sign);
        EXPECT_TRUE(talvern::converted_whole(c.report));
        EXPECT_EQ(c.lines, hint_line(k.sign));
        // The sign leads, the failure follows.
        log.read_error = EIO;
        EXPECT_EQ(convert(log).lines,
                  hint_line(k.sign) + "a.txt: read error: " + std::strerror(EIO) + "; no output is written\n");
    }
}

}  // namespace
