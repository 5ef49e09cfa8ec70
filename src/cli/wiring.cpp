// Which path a run takes, and the thread it takes it on.
#include "cli/wiring.h"

#include <cstring>

#include "cli/program.h"
#include "convert/run_threads.h"
#include "sys/threads.h"

namespace talvern {

namespace {

struct Run {
    const CommandLine* line;
    const RunStreams* streams;
    RunStorage* storage;
    bool read_in_parts;
    RunResult result;
};

// The streams are made here, on the run's own stack, since each writer
// holds a span's spare room and the main thread's stack may be all but full
// before main begins.
void run(void* context) {
    Run& r = *static_cast<Run*>(context);
    const RunStreams& streams = *r.streams;
    RunStorage& storage = *r.storage;
    // Many programs at once keep the processors busy: threads of this run
    // would only take turns with them. One processor: threads would only
    // take turns on it.
    ThreadFacts facts;
    facts.usable = streams.processors;
    facts.free = streams.processors;
    facts.quota_millis = 0;
    if (streams.share_processors && streams.processors > 1) {
        facts.free = sys_free_processors();
        facts.quota_millis = sys_cpu_quota_millis();
    }
    facts.output_costs_copying = streams.out_costs_copying;
    facts.input_bytes = streams.file ? streams.file->end - streams.file->start : -1;
    facts.part_bytes = streams.part_bytes;
    facts.storages = storage.part_worker_count;
    const ThreadPlan plan = plan_threads(facts);
    InParts parts;
    parts.file = streams.file ? *streams.file : FileSource{};
    parts.part_bytes = streams.part_bytes;
    parts.workers = storage.part_workers;
    parts.run = storage.parts_run;
    parts.worker_count = plan.storages;
    parts.writer_thread = plan.writer_thread ? storage.output_thread : nullptr;
    parts.workers_beside_writer = plan.converting;
    r.read_in_parts = plan.parts;
    ByteSink out = streams.out;
    std::uint8_t* out_buffer = storage.output_block;
    std::size_t out_capacity = storage.output_bytes;
    // Parts are written from their workers' own buffers.
    if (!r.read_in_parts && plan.writer_thread) {
        out = output_thread_sink(*storage.output_thread, out, &out_buffer);
        out_capacity = kOutputBlockBytes;
    }
    LogReader& input = *storage.input;
    input = make_log_reader(streams.in, storage.input_block, storage.input_bytes);
    if (storage.scan) input.scan = storage.scan;
    *storage.output = make_log_writer(out, out_buffer, out_capacity);
    *storage.errors = make_log_writer(streams.err, storage.error_block, storage.error_bytes);
    LogWriter* answers = nullptr;
    if (streams.out_for_person.write && storage.answers) {
        answers = storage.answers;
        *answers = make_log_writer(streams.out_for_person, storage.answer_block, storage.answer_bytes);
    }
    // Only a file that still has bytes to read can be destroyed by it.
    const bool same_file = streams.out_is_the_input && streams.file && streams.file->end > streams.file->start;
    r.result = run_program(*r.line, input, *storage.output, *storage.errors, r.read_in_parts ? &parts : nullptr,
                           same_file, streams.terminals, streams.input_check, answers, streams.command_line_hints);
    r.read_in_parts = r.read_in_parts && at_end_of_input(input);
}

void* run_on_thread(void* context) {
    run(context);
    return nullptr;
}

}  // namespace

RunResult run_on_streams(const CommandLine& line, const RunStreams& streams, RunStorage& storage) {
    Run r{&line, &streams, &storage, false, RunResult{1, 0}};
    SysThread thread;
    long failure = sys_start_thread(thread, run_on_thread, &r, kThreadStackBytes);
    if (failure == 0) {
        sys_join_thread(thread);
    } else if (sys_run_on_stack(run, &r, storage.stack, storage.stack_bytes) != 0) {
        // Said without a writer, whose spare room would not fit this stack.
        static const char kOpening[] = "TALVERN: no thread can start: ";
        const char* reason = std::strerror(static_cast<int>(-failure));
        std::size_t n = 0;
        const char* const parts[] = {kOpening, reason, "\r\n"};
        for (const char* part : parts) {
            for (; *part && n < storage.error_bytes; ++part) storage.error_block[n++] = static_cast<std::uint8_t>(*part);
        }
        streams.err.write(streams.err.context, storage.error_block, n);
        return RunResult{1, 0};
    }
    // As after reading through it.
    if (r.read_in_parts && streams.leave_at_end) streams.leave_at_end(streams.in.context);
    return r.result;
}

}  // namespace talvern
