// talvern-archive: every message of every log once, in a SQLite store. The
// process's streams as the run finds them; archive/ does the rest.
#include "archive/commands.h"
#include "cli/locale.h"
#include "io/std_streams.h"
#include "sys/entry.h"
#include "sys/own_console.h"

int talvern::program_main(int count, char** arguments, bool from_utf16) {
    using namespace talvern;
    use_binary_standard_streams();
    // The form the option texts come in, as talvern-batch takes them.
    const TextForm form = text_form_of_arguments(from_utf16);
    return run_archive(count, arguments, form, sys_console_is_own());
}
