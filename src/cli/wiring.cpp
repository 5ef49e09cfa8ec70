// The thread a run takes, and the streams it is given.
#include "cli/wiring.h"

#include <cstring>

#include "cli/program.h"
#include "sys/threads.h"

namespace talvern {

namespace {

struct Run {
    const CommandLine* line;
    const RunStreams* streams;
    RunStorage* storage;
    RunResult result;
};

// The processors of the run: `usable` alone, or where `share` and more
// than one, with those other programs leave free now and the container's
// quota. Many programs at once keep the processors busy: threads of this
// run would only take turns with them. One processor: threads would only
// take turns on it.
RunProcessors find_run_processors(int usable, bool share) {
    RunProcessors p{usable, usable, 0};
    if (share && usable > 1) {
        p.free = sys_free_processors();
        p.quota_millis = sys_cpu_quota_millis();
    }
    return p;
}

// The streams are made here, on the run's own stack, since each writer
// holds a span's spare room and the main thread's stack may be all but full
// before main begins.
void run(void* context) {
    Run& r = *static_cast<Run*>(context);
    const RunStreams& streams = *r.streams;
    RunStorage& storage = *r.storage;
    *storage.errors = make_log_writer(streams.err, storage.error_block, storage.error_bytes);
    // --version and --help answer as a person reads them, or else as the
    // conversion writes (the conversion's writer is made anew if it runs).
    LogWriter* answers = storage.output;
    if (streams.out_for_person.write && storage.answers) {
        answers = storage.answers;
        *answers = make_log_writer(streams.out_for_person, storage.answer_block, storage.answer_bytes);
    } else {
        *answers = make_log_writer(streams.out, storage.output_block, storage.output_bytes);
    }
    ConversionInput input;
    input.in = streams.in;
    input.file = streams.file;
    input.check = streams.input_check;
    input.part_bytes = streams.part_bytes;
    ConversionOutput output;
    output.out = streams.out;
    output.costs_copying = streams.out_costs_copying;
    // Only a file that still has bytes to read can be destroyed by it.
    const bool same_file = streams.out_is_the_input && streams.file && streams.file->end > streams.file->start;
    r.result = run_program(*r.line, input, output, find_run_processors(streams.processors, streams.share_processors),
                           storage, *storage.errors, answers, same_file, streams.terminals);
}

void* run_on_thread(void* context) {
    run(context);
    return nullptr;
}

}  // namespace

RunResult run_on_streams(const CommandLine& line, const RunStreams& streams, RunStorage& storage) {
    Run r{&line, &streams, &storage, RunResult{1, 0}};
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
    if (r.result.read_in_parts && streams.leave_at_end) streams.leave_at_end(streams.in.context);
    return r.result;
}

}  // namespace talvern
