// talvern-batch: folders of logs converted into tagged message files. The
// process's streams as the run finds them; batch/ does the rest.
#include "batch/batch.h"
#include "cli/locale.h"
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
    const BatchStreams streams{0, 1, 2, is_terminal(2), sys_console_is_own(), sys_usable_processors()};
    return run_batch(CommandLine{count, arguments, form}, streams);
}
