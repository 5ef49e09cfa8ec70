// The conversion as one call: the thread plan, the streams over the
// caller's storage, the watch on the first block, the report.
#include "run/conversion_call.h"

#include "convert/conversion.h"
#include "convert/run_threads.h"
#include "io/first_block_watch.h"

namespace talvern {

namespace {

struct Watching {
    SignWatch watch;
    ConversionReport* report;
};

void first_block_seen(void* context, const std::uint8_t* block, std::size_t n) {
    auto& w = *static_cast<Watching*>(context);
    w.report->sign = sign_of_first_block(block, n);
    w.report->first_ctrl_z = first_ctrl_z(block, n);
    if (w.watch.seen) w.watch.seen(w.watch.context, w.report->sign);
}

}  // namespace

void wire_conversion_storage(ConversionStorage& s, ConversionBuffers& b, bool stream_without_writer) {
    s.input_block = b.input_block;
    s.input_bytes = sizeof b.input_block;
    s.output_block = b.output_block;
    s.output_bytes = sizeof b.output_block;
    s.output_thread = &b.output_thread;
    s.stream_without_writer = stream_without_writer;
    s.part_workers = b.part_workers;
    s.part_worker_count = kMaxPartWorkers;
    s.parts_run = &b.parts_run;
    s.scan = nullptr;  // the best build
    s.input = &b.input;
    s.output = &b.output;
}

ConversionReport run_conversion(const Settings& settings, const ConversionInput& input, const ConversionOutput& output,
                                const RunProcessors& processors, ConversionStorage& storage, SignWatch watch) {
    ThreadFacts facts;
    facts.usable = processors.usable;
    facts.free = processors.free;
    facts.quota_millis = processors.quota_millis;
    facts.output_costs_copying = output.costs_copying;
    facts.input_bytes = input.file ? input.file->end - input.file->start : -1;
    facts.part_bytes = input.part_bytes;
    facts.storages = storage.part_worker_count;
    const ThreadPlan plan = plan_threads(facts);
    OutputThread* writer_thread = plan.writer_thread ? storage.output_thread : nullptr;
    ByteSink out = output.out;
    std::uint8_t* out_buffer = storage.output_block;
    std::size_t out_capacity = storage.output_bytes;
    // Parts are written from their workers' own buffers.
    if (!plan.parts && writer_thread && !storage.stream_without_writer) {
        out = output_thread_sink(*writer_thread, out, &out_buffer);
        out_capacity = kOutputBlockBytes;
    }
    LogReader& reader = *storage.input;
    reader = make_log_reader(input.in, storage.input_block, storage.input_bytes);
    if (storage.scan) reader.scan = storage.scan;
    LogWriter& writer = *storage.output;
    writer = make_log_writer(out, out_buffer, out_capacity);
    ConversionReport report;
    // The first block that the conversion reads is looked at on its way.
    Watching watching{watch, &report};
    FirstBlockWatch first;
    first.source = reader.source;
    first.first_block = first_block_seen;
    first.context = &watching;
    reader.source = watched_source(first);
    // Parts are planned only for an input in a file.
    if (plan.parts && input.file) {
        first.file = *input.file;
        InParts parts;
        parts.file = watched_file(first);
        parts.part_bytes = input.part_bytes;
        parts.workers = storage.part_workers;
        parts.run = storage.parts_run;
        parts.worker_count = plan.storages;
        parts.writer_thread = writer_thread;
        parts.workers_beside_writer = plan.converting;
        report.frames = convert_in_parts(settings, parts, reader, writer);
    } else {
        report.frames = convert_log(settings, reader, writer);
    }
    reader.source = first.source;
    report.read_error = reader.read_error;
    report.write_error = writer.write_error;
    // What the log became is known once it ended.
    if (!report.read_error && !report.write_error && input.check.verdict)
        report.change = input.check.verdict(input.check.context);
    report.read_in_parts = plan.parts && at_end_of_input(reader);
    return report;
}

}  // namespace talvern
