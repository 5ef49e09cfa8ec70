// talvern-batch: folders of logs converted into tagged message files. The
// process's streams as the run finds them; batch/ does the rest.
#include <cstdint>
#include <new>

#include "batch/batch.h"
#include "batch/storage.h"
#include "cli/locale.h"
#include "convert/parallel_conversion.h"
#include "convert/run_threads.h"
#include "io/std_streams.h"
#include "sys/entry.h"
#include "sys/own_console.h"
#include "sys/threads.h"

namespace {

// The run's storage: large, so in static storage, wired here alone.
talvern::BatchStorage storage;

struct Run {
    talvern::CommandLine line;
    int status;
};

void run(void* context) {
    using namespace talvern;
    Run& r = *static_cast<Run*>(context);
    // The processors the logs share: the usable ones within a container's
    // CPU quota, by the filter's own rule, found once a run.
    ThreadFacts facts{};
    facts.usable = sys_usable_processors();
    facts.free = facts.usable;
    facts.quota_millis = sys_cpu_quota_millis();
    facts.input_bytes = -1;
    facts.part_bytes = kPartBytes;
    facts.storages = 1;
    BatchStreams streams{0, 1, 2, is_terminal(2), sys_console_is_own(), plan_threads(facts).processors};
    // What other programs leave free, once a run: a log that has several
    // processors to itself is converted on those.
    if (streams.processors > 1) streams.free_processors = sys_free_processors();
    r.status = run_batch(r.line, streams, storage);
}

void* run_on_thread(void* context) {
    run(context);
    return nullptr;
}

}  // namespace

int talvern::program_main(int count, char** arguments, bool from_utf16) {
    using namespace talvern;
    use_binary_standard_streams();
    const TextForm form = text_form_of_arguments(from_utf16);
    // The run goes on a thread of its own, so that it does not depend on
    // the process's stack limit. Where none can start, on a stack from the
    // heap; where memory is that short, on the process's own (a stack in
    // static storage would raise the least address space it starts in).
    static Run r{CommandLine{count, arguments, form}, 1};
    SysThread thread;
    if (sys_start_thread(thread, run_on_thread, &r, kThreadStackBytes) == 0) {
        sys_join_thread(thread);
        return r.status;
    }
    auto* stack = new (std::nothrow) std::uint8_t[kThreadStackBytes];
    if (!stack || sys_run_on_stack(run, &r, stack, kThreadStackBytes) != 0) run(&r);
    delete[] stack;
    return r.status;
}
