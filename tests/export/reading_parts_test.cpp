// An input read in parts on many threads gives, byte for byte, what one
// reader of the whole input gives: every mode, tagged files (broken
// frames across the cuts too) and logs (option texts with line feeds
// too), inputs one after another, a read that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "run/options.h"
#include "export/reading.h"
#include "support/harness.h"
#include "support/memory_streams.h"

namespace {

using namespace talvern_test;
using talvern::ReadingMode;

std::string example_log() {
    std::ifstream in(TALVERN_SOURCE_DIR "/examples/conference.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Input {
    std::string bytes;
    bool tagged;
};

struct Read {
    std::string out;
    long long messages = 0;
    long long broken = 0;
    int read_error = 0;
};

// The inputs one after another in one run of `mode`: as streams (`threads`
// 0) or as files read in parts of `part_bytes`.
// A sink that takes runs too, as a descriptor does.
long write_runs_to(void* context, const talvern::ByteRun* runs, int count) {
    const talvern::ByteSink plain = byte_sink(*static_cast<MemorySink*>(context));
    for (int k = 0; k < count; ++k) {
        EXPECT_GT(runs[k].n, 0u);
        const long written = plain.write(plain.context, runs[k].bytes, runs[k].n);
        if (written < 0) return written;
    }
    return 0;
}

Read read_all(ReadingMode mode, const std::vector<Input>& inputs, int threads, std::size_t part_bytes = 0,
              const std::vector<std::string>& letters = {}, long long fails_at = -1, bool runs = false) {
    static auto work = std::make_unique<talvern::ReadingWork>();
    std::vector<std::string> copies = letters;
    std::vector<char*> arguments;
    for (std::string& copy : copies) arguments.push_back(&copy[0]);
    talvern::Settings settings;
    char bad = 0;
    talvern::parse_options(settings, talvern::CommandLine{static_cast<int>(arguments.size()), arguments.data(), talvern::TextForm::bytes}, bad);
    MemorySink sink;
    std::vector<std::uint8_t> block(4096);
    talvern::ByteSink to = byte_sink(sink);
    if (runs) to.write_runs = write_runs_to;
    talvern::LogWriter out = talvern::make_log_writer(to, block.data(), block.size());
    talvern::start_reading(*work, mode, out, threads, talvern::TextForm::utf8);
    if (part_bytes) work->sizes.tagged_cell = work->sizes.log_cell = part_bytes;
    Read read;
    for (const Input& input : inputs) {
        MemorySource source{&input.bytes};
        if (fails_at >= 0) {
            // The stream ends with the same failure.
            static std::string prefix;
            prefix = input.bytes.substr(0, static_cast<std::size_t>(fails_at));
            source = MemorySource{&prefix};
            source.error = EIO;
        }
        StringFile memory{&input.bytes, fails_at};
        const talvern::FileSource file = file_source(memory);
        const talvern::ReadingInput in{"IN", byte_source(source), input.tagged, threads > 0 ? &file : nullptr};
        const talvern::ReadingResult r = talvern::read_input(*work, in, settings);
        read.messages += r.messages;
        read.broken += r.broken;
        if (r.read_error) read.read_error = r.read_error;
    }
    talvern::finish_reading(*work);
    talvern::finish_writer(out);
    read.out = sink.bytes;
    return read;
}

// Breaks the frames of a tagged file in every way, here and there: a "#E"
// gone (a frame not closed, or a "#S" inside one), a tag line outside any
// frame, a text line that lost its protective blank; and LF line ends.
std::string broken(const std::string& tagged, bool lf_only) {
    std::string out;
    std::size_t frame = 0;
    for (std::size_t at = 0; at < tagged.size();) {
        std::size_t lf = tagged.find('\n', at);
        if (lf == std::string::npos) lf = tagged.size() - 1;
        std::string line = tagged.substr(at, lf + 1 - at);
        at = lf + 1;
        if (line.rfind("#S", 0) == 0) ++frame;
        if (line.rfind("#E", 0) == 0 && frame % 7 == 3) continue;
        if (line.rfind("#E", 0) == 0 && frame % 11 == 5) line += "#X outside\r\n";
        if (line.rfind("#K", 0) == 0 && frame % 13 == 2) line += "text\r\n#in the text\r\n";
        if (lf_only && line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
        out += line;
    }
    return out;
}

void expect_same(const Read& parts, const Read& whole, const std::string& what) {
    EXPECT_EQ(parts.messages, whole.messages) << what;
    EXPECT_EQ(parts.broken, whole.broken) << what;
    EXPECT_EQ(parts.read_error, whole.read_error) << what;
    ASSERT_EQ(parts.out.size(), whole.out.size()) << what;
    EXPECT_TRUE(parts.out == whole.out) << what;
}

const ReadingMode kModes[] = {ReadingMode::check, ReadingMode::list, ReadingMode::json, ReadingMode::mbox};

TEST(ReadingParts, AgreeWithOneReaderOfTheWhole) {
    std::string log;
    for (int k = 0; k < 40; ++k) log += example_log();  // the same messages again: mbox's counters
    const std::string tagged = convert(log);
    const std::vector<std::vector<Input>> runs = {
        {{tagged, true}},
        {{broken(tagged, false), true}},
        {{broken(tagged, true), true}},
        {{log, false}},
        {{tagged, true}, {log, false}, {broken(tagged, false), true}},  // lines from each input's start
    };
    for (const ReadingMode mode : kModes) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Read whole = read_all(mode, runs[r], 0);
            ASSERT_GT(whole.messages, 200) << r;
            if (r == 1 || r == 2) {
                ASSERT_GT(whole.broken, 10) << r;
            }
            for (const std::size_t part : {std::size_t{64}, std::size_t{700}, std::size_t{5000}}) {
                for (const int threads : {2, 15}) {
                    // Written through the output's block, and in runs of the pieces themselves.
                    for (const bool in_runs : {false, true}) {
                        expect_same(read_all(mode, runs[r], threads, part, {}, -1, in_runs), whole,
                                    "mode " + std::to_string(static_cast<int>(mode)) + ", run " + std::to_string(r) +
                                        ", part " + std::to_string(part) + ", threads " + std::to_string(threads) +
                                        (in_runs ? ", in runs" : ""));
                    }
                }
            }
        }
    }
}

// Option texts with line feeds make tag lines of their own, which break
// frames: a log's parts read as the whole does all the same.
TEST(ReadingParts, LogsWithTheConversionsLetters) {
    std::string log;
    for (int k = 0; k < 20; ++k) log += example_log();
    for (const auto& letters : std::vector<std::vector<std::string>>{{"-Kk", "-Tt"}, {"-Wa\n#E", "-Kb\n#S"}, {"-Dnd"}}) {
        for (const ReadingMode mode : kModes) {
            const Read whole = read_all(mode, {{log, false}}, 0, 0, letters);
            expect_same(read_all(mode, {{log, false}}, 15, 300, letters), whole, letters[0]);
        }
    }
}

// A read that fails ends the input there, in parts as in a stream.
TEST(ReadingParts, AFailedReadEndsTheInputWhereItFails) {
    std::string log;
    for (int k = 0; k < 20; ++k) log += example_log();
    const std::string tagged = convert(log);
    for (const Input& input : {Input{tagged, true}, Input{log, false}}) {
        for (const ReadingMode mode : {ReadingMode::check, ReadingMode::json}) {
            for (const long long at : {0LL, 10000LL, static_cast<long long>(input.bytes.size()) / 2}) {
                const Read whole = read_all(mode, {input}, 0, 0, {}, at);
                EXPECT_EQ(whole.read_error, EIO);
                expect_same(read_all(mode, {input}, 15, 700, {}, at), whole,
                            std::string(input.tagged ? "tagged" : "log") + " at " + std::to_string(at));
            }
        }
    }
}

}  // namespace
