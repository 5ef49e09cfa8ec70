// talvern: capture log on standard input, tagged message file on standard
// output. Here is the storage of a run: every buffer, the stream records
// and the descriptors; cli/wiring.cpp decides what is done with them.
#include <cstdint>

#include "cli/locale.h"
#include "cli/wiring.h"
#include "io/std_streams.h"
#include "run/conversion_call.h"
#include "sys/entry.h"
#include "sys/threads.h"

namespace {

// The conversion's blocks, the output thread and the parts' storage.
talvern::ConversionBuffers conversion;
std::uint8_t error_block[512];
// The answer of --version and --help, as a person reads it.
std::uint8_t answer_block[4096];
// The run's stack where no thread can start (untouched otherwise).
alignas(16) std::uint8_t run_stack[talvern::kThreadStackBytes];
// The streams themselves hold buffers too: they live here, not on a stack
// that the process's limit may keep small.
talvern::LogWriter errors;
talvern::StandardInput standard_in;
talvern::FileSource input_as_file;
int out_fd = 1;
// What a person reads: on a Windows console as characters.
talvern::PersonStream out_person;
talvern::PersonStream err_person;
talvern::LogWriter answers;
talvern::RunStreams streams;
talvern::RunStorage storage;

// The records are set field by field, by name: a C++17 build has no
// designated initializers, and by position two adjacent fields of one type
// could change places unseen.
void set_run_storage(talvern::RunStorage& s) {
    static const talvern::RunStorage fresh{};
    s = fresh;
    // Output to a file or a pipe goes through a thread and its own blocks.
    talvern::wire_conversion_storage(s, conversion, false);
    s.error_block = error_block;
    s.error_bytes = sizeof error_block;
    s.stack = run_stack;
    s.stack_bytes = sizeof run_stack;
    s.errors = &errors;
    s.answer_block = answer_block;
    s.answer_bytes = sizeof answer_block;
    s.answers = &answers;
}

void leave_at_end(void* in) { talvern::leave_input_at_end(*static_cast<talvern::StandardInput*>(in)); }

// The program on the command line's arguments after its name.
int run_talvern(const talvern::CommandLine& line) {
    using namespace talvern;
    use_binary_standard_streams();
    set_standard_input(standard_in, 0);
    const bool is_file = input_file(&standard_in, input_as_file);
    // From a record of the defaults, not a temporary: the main thread's
    // stack may hold little more than the start-up left.
    static const RunStreams fresh{};
    streams = fresh;
    streams.in = input_source(&standard_in);
    streams.file = is_file ? &input_as_file : nullptr;
    streams.leave_at_end = leave_at_end;
    streams.out = descriptor_sink(&out_fd);
    streams.out_costs_copying = is_file_or_pipe(out_fd);
    streams.out_is_the_input = input_is_written_by(standard_in, out_fd);
    out_person = person_stream(out_fd);
    err_person = person_stream(2);
    streams.err = person_sink(&err_person);
    streams.processors = sys_usable_processors();
    streams.part_bytes = kPartBytes;
    streams.terminals.input = is_terminal(0);
    streams.terminals.output = is_terminal(out_fd);
    streams.share_processors = true;
    streams.input_check = input_check(&standard_in);
    streams.out_for_person = person_sink(&out_person);
    set_run_storage(storage);
    return run_on_streams(line, streams, storage).status;
}

}  // namespace

int talvern::program_main(int count, char** arguments, bool from_utf16) {
    const TextForm form = text_form_of_arguments(from_utf16);
    return run_talvern(CommandLine{count, arguments, form});
}
