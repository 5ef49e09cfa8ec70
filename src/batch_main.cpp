// talvern-batch: folders of logs converted into tagged message files. The
// process's streams as the run finds them; batch/ does the rest.
#include "batch/batch.h"
#include "cli/locale.h"
#include "convert/parallel_conversion.h"
#include "convert/run_threads.h"
#include "io/std_streams.h"
#include "sys/own_console.h"
#include "sys/entry.h"
#include "sys/threads.h"

int talvern::program_main(int count, char** arguments, bool from_utf16) {
    using namespace talvern;
    use_binary_standard_streams();
    const TextForm form = from_utf16 ? TextForm::utf8
                                     : text_form_of_locale(sys_environment("LC_ALL"), sys_environment("LC_CTYPE"),
                                                           sys_environment("LANG"));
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
    return run_batch(CommandLine{count, arguments, form}, streams);
}
