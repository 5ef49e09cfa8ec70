// talvern-batch: folders of logs converted into tagged message files. The
// process's streams as the run finds them; batch/ does the rest.
#include <cstdint>
#include <cstring>

#include "batch/batch.h"
#include "cli/locale.h"
#include "convert/parallel_conversion.h"
#include "convert/run_threads.h"
#include "io/std_streams.h"
#include "sys/descriptors.h"
#include "sys/entry.h"
#include "sys/own_console.h"
#include "sys/threads.h"

namespace {

// The run's stack where no thread can start (untouched otherwise).
alignas(16) std::uint8_t run_stack[talvern::kThreadStackBytes];

struct Run {
    talvern::CommandLine line;
    int status;
};

void run(void* context) {
    using namespace talvern;
    Run& r = *static_cast<Run*>(context);
    // The processors the logs share: the usable ones within a container's
    // CPU quota, by the filter's own rule.
    ThreadFacts facts{};
    facts.usable = sys_usable_processors();
    facts.free = facts.usable;
    facts.quota_millis = sys_cpu_quota_millis();
    facts.input_bytes = -1;
    facts.part_bytes = kPartBytes;
    facts.storages = 1;
    const BatchStreams streams{0, 1, 2, is_terminal(2), sys_console_is_own(), plan_threads(facts).processors};
    r.status = run_batch(r.line, streams);
}

void* run_on_thread(void* context) {
    run(context);
    return nullptr;
}

}  // namespace

int talvern::program_main(int count, char** arguments, bool from_utf16) {
    using namespace talvern;
    use_binary_standard_streams();
    const TextForm form = from_utf16 ? TextForm::utf8
                                     : text_form_of_locale(sys_environment("LC_ALL"), sys_environment("LC_CTYPE"),
                                                           sys_environment("LANG"));
    // The run goes on a thread of its own (or on the stack above where none
    // can start), so that it does not depend on the process's stack limit.
    static Run r{CommandLine{count, arguments, form}, 1};
    SysThread thread;
    const long failure = sys_start_thread(thread, run_on_thread, &r, kThreadStackBytes);
    if (failure == 0) {
        sys_join_thread(thread);
    } else if (sys_run_on_stack(run, &r, run_stack, sizeof run_stack) != 0) {
        static const char kOpening[] = "talvern-batch: no thread can start: ";
        const char* reason = std::strerror(static_cast<int>(-failure));
        sys_write(2, reinterpret_cast<const std::uint8_t*>(kOpening), sizeof kOpening - 1);
        sys_write(2, reinterpret_cast<const std::uint8_t*>(reason), std::strlen(reason));
        sys_write(2, reinterpret_cast<const std::uint8_t*>("\n"), 1);
        return 1;
    }
    return r.status;
}
