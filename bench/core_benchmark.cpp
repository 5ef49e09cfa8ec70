// Throughput of the conversion core over an in-memory log, for profiling
// single changes: talvern_core_benchmark [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "support/memory_streams.h"

namespace {

// A log made by talvern_loggen (16 MiB, seed 1), read once.
const std::string& sample_log() {
    // The lambda runs on the first call only, and later calls return the same string, so
    // references to it stay valid until the program exits.
    static const std::string log = [] {
        std::string bytes;
        // When popen fails, the string stays empty, and BM_ConvertLog reports that as an error
        // instead of timing nothing.
        if (FILE* pipe = popen(TALVERN_LOGGEN " 16M 1", "r")) {
            char chunk[1 << 16];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, n);
            pclose(pipe);
        }
        return bytes;
    }();
    return log;
}

void BM_ConvertLog(benchmark::State& state) {
    const std::string& log = sample_log();
    if (log.empty()) {
        state.SkipWithError("no sample log");
        return;
    }
    // Allocated before the loop so that the timing leaves it out; every pass reuses both buffers.
    std::vector<std::uint8_t> in(256 * 1024), out(256 * 1024);
    const talvern::Settings settings;
    for (auto _ : state) {
        // Source, sink, reader and writer are made anew each pass, so each conversion begins at
        // the log's first byte.
        talvern_test::MemorySource source{&log};
        talvern_test::MemorySink sink;
        sink.keep = false;  // the conversion alone is timed
        talvern::LogReader reader = talvern::make_log_reader(talvern_test::byte_source(source), in.data(), in.size());
        talvern::LogWriter writer = talvern::make_log_writer(talvern_test::byte_sink(sink), out.data(), out.size());
        talvern::convert_log(settings, reader, writer);
        benchmark::DoNotOptimize(writer.used);
    }
    // Counts input bytes, not output: 10 passes over 16 MiB give 167772160.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_ConvertLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
