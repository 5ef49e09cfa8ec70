#include "support/harness.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <mutex>

#include "cli/wiring.h"
#include "convert/parallel_conversion.h"
#include "io/output_thread.h"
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

// The storage of a run, as main keeps it: large, and the tests and the
// fuzz target run again and again (one run at a time).
struct Storage {
    talvern::OutputThread output_thread;
    talvern::PartWorker workers[talvern::kMaxPartWorkers];
    talvern::PartsRun parts_run;
    std::uint8_t stack[talvern::kThreadStackBytes];
    talvern::LogReader input;
    talvern::LogWriter output;
    talvern::LogWriter errors;
};

}  // namespace

Outcome run_with(const std::vector<std::string>& args, const Streams& streams, talvern::ByteSource in,
                 const talvern::FileSource* file, talvern::InputCheck input_check) {
    std::vector<std::string> texts = args;  // option texts are turned into Shift-JIS in place
    std::vector<char*> argv;
    for (std::string& a : texts) argv.push_back(&a[0]);
    MemorySink out;
    out.limit = streams.write_limit;
    out.pause_us = streams.write_pause_us;
    MemorySink err;
    std::vector<std::uint8_t> in_block(streams.input_block), out_block(streams.output_block), err_block(64);
    const talvern::ScanBuild* scan = talvern::scan_build(streams.scan);
    const talvern::ScanBuild line_path_only{no_plain_lines, no_plain_lines_copied, scan->find_line_break};
    // What the program's own wiring is given, with the storage made here,
    // field by field as main gives it.
    talvern::RunStreams run_streams{};
    run_streams.in = in;
    run_streams.file = streams.part_bytes ? file : nullptr;
    run_streams.leave_at_end = nullptr;
    run_streams.out = byte_sink(out);
    run_streams.out_costs_copying = streams.writer_thread;
    run_streams.out_is_the_input = false;
    run_streams.err = byte_sink(err);
    run_streams.processors = streams.processors;
    run_streams.part_bytes = streams.part_bytes;
    run_streams.share_processors = false;
    run_streams.input_check = input_check;
    static Storage* storage = new Storage;  // large: made once, for one run at a time
    talvern::RunStorage run_storage{};
    run_storage.input_block = in_block.data();
    run_storage.input_bytes = in_block.size();
    run_storage.output_block = out_block.data();
    run_storage.output_bytes = out_block.size();
    run_storage.error_block = err_block.data();
    run_storage.error_bytes = err_block.size();
    run_storage.output_thread = &storage->output_thread;
    run_storage.part_workers = storage->workers;
    run_storage.part_worker_count = streams.part_workers;
    run_storage.parts_run = &storage->parts_run;
    run_storage.stack = storage->stack;
    run_storage.stack_bytes = sizeof storage->stack;
    run_storage.scan = streams.bulk_copy ? scan : &line_path_only;
    run_storage.input = &storage->input;
    run_storage.output = &storage->output;
    run_storage.errors = &storage->errors;
    const talvern::CommandLine line{static_cast<int>(argv.size()), argv.data(), streams.text_form};
    const talvern::RunResult result = talvern::run_on_streams(line, run_streams, run_storage);
    return Outcome{out.bytes, err.bytes, result.status, out.writes_after_failure, {}, 0, result.frames};
}

Outcome run(const std::string& input, const std::vector<std::string>& args, const Streams& streams) {
    MemorySource source{&input, 0, streams.read_chunk, streams.read_error};
    MemoryFile file;
    file.bytes = input;
    file.change = streams.change;
    const talvern::FileSource as_file{read_memory_at, &file, 0, static_cast<long long>(input.size())};
    Outcome outcome = run_with(args, streams, byte_source(source), &as_file, {});
    outcome.changed_read_ends = file.changed_read_ends;
    outcome.file_reads = file.reads;
    return outcome;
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
