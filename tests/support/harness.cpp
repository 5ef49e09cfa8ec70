#include "support/harness.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>

#include "io/output_thread.h"
#include "convert/parallel_conversion.h"
#include "cli/program.h"
#include "support/memory_streams.h"


namespace talvern_test {

namespace {

// The log's file for the conversion in parts, which a FileChange changes
// while it is read.
struct MemoryFile {
    std::string bytes;
    FileChange change;
    std::size_t reads = 0;
    std::vector<std::size_t> changed_read_ends;
    std::mutex lock;
};

long read_memory_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    auto& file = *static_cast<MemoryFile*>(context);
    std::lock_guard<std::mutex> hold(file.lock);
    const auto at = static_cast<std::size_t>(offset);
    if (file.reads++ == file.change.at_read) {
        if (file.change.truncate_to < file.bytes.size()) file.bytes.resize(file.change.truncate_to);
        file.bytes += file.change.append;
        if (file.change.fail) {
            file.changed_read_ends.push_back(at);
            return -file.change.fail;
        }
    }
    const std::size_t got = at < file.bytes.size() ? std::min(n, file.bytes.size() - at) : 0;
    if (got < n && file.reads > file.change.at_read) file.changed_read_ends.push_back(at + got);
    std::memcpy(into, file.bytes.data() + at, got);
    return static_cast<long>(got);
}

// What the scan answers with the bulk copy switched off: no plain lines.
talvern::PlainStop no_plain_lines(const std::uint8_t*, std::size_t, const talvern::LineStarts&) {
    return talvern::PlainStop{0, talvern::kNoLine};
}
talvern::PlainStop no_plain_lines_copied(const std::uint8_t*, std::size_t, std::uint8_t*, const talvern::LineStarts&) {
    return talvern::PlainStop{0, talvern::kNoLine};
}

// The workers' storage for runs in parts, made once: it is large, and the
// tests and the fuzz target convert in parts again and again (one run at a
// time).
talvern::PartWorker* part_workers(int count) {
    static std::unique_ptr<talvern::PartWorker[]> pool;
    static int pool_size = 0;
    if (count > pool_size) {
        pool.reset(new talvern::PartWorker[static_cast<std::size_t>(count)]);
        pool_size = count;
    }
    return pool.get();
}

}  // namespace

Outcome run(const std::string& input, const std::vector<std::string>& args, const Streams& streams) {
    std::vector<std::string> texts = args;  // option texts are turned into Shift-JIS in place
    std::vector<char*> argv;
    for (std::string& a : texts) argv.push_back(&a[0]);
    MemorySource source{&input, 0, streams.read_chunk, streams.read_error};
    MemorySink out;
    out.limit = streams.write_limit;
    out.pause_us = streams.write_pause_us;
    MemorySink err;
    std::vector<std::uint8_t> in_block(streams.input_block), out_block(streams.output_block), err_block(64);
    talvern::LogReader reader =
        talvern::make_log_reader(byte_source(source), in_block.data(), in_block.size());
    reader.scan = talvern::scan_build(streams.scan);
    talvern::ScanBuild line_path_only{no_plain_lines, no_plain_lines_copied, reader.scan->find_line_break};
    if (!streams.bulk_copy) reader.scan = &line_path_only;
    talvern::ByteSink out_sink = byte_sink(out);
    std::uint8_t* out_buffer = out_block.data();
    std::size_t out_capacity = out_block.size();
    std::unique_ptr<talvern::OutputThread> thread;
    if (streams.writer_thread) {
        thread = std::make_unique<talvern::OutputThread>();
        out_sink = talvern::output_thread_sink(*thread, out_sink, &out_buffer);
        out_capacity = talvern::kOutputBlockBytes;
    }
    talvern::LogWriter writer = talvern::make_log_writer(out_sink, out_buffer, out_capacity);
    talvern::LogWriter errors = talvern::make_log_writer(byte_sink(err), err_block.data(), err_block.size());
    MemoryFile file;
    file.bytes = input;
    file.change = streams.change;
    talvern::PartWorker* workers = streams.part_bytes ? part_workers(streams.part_workers) : nullptr;
    const talvern::InParts parts{
        talvern::FileSource{read_memory_at, &file, 0, static_cast<long long>(input.size())},
        streams.part_bytes, workers, streams.part_workers};
    const bool in_parts = streams.part_bytes && talvern::can_convert_in_parts(parts.file, parts.part_bytes);
    const talvern::CommandLine line{static_cast<int>(argv.size()), argv.data(), streams.text_form};
    const int status = talvern::run_program(line, reader, writer, errors,
                                            in_parts ? &parts : nullptr);
    return Outcome{out.bytes, err.bytes, status, out.writes_after_failure, file.changed_read_ends, file.reads};
}

Outcome run_in_parts(const std::string& input, const std::vector<std::string>& args, std::size_t part_bytes) {
    Streams streams;
    streams.part_bytes = part_bytes;
    return run(input, args, streams);
}

std::string convert(const std::string& input, const std::vector<std::string>& args) { return run(input, args).out; }

std::string dos(const std::string& lines) {
    std::string result;
    for (const char c : lines) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

}  // namespace talvern_test
