// talvern: capture log on standard input, tagged message file on standard
// output. Here the descriptors, every buffer and the threads are wired.
#include <cstdint>
#include <cstdlib>

#include "cli/locale.h"
#include "cli/option_text.h"
#include "cli/program.h"
#include "convert/parallel_conversion.h"
#include "io/output_thread.h"
#include "io/std_streams.h"
#include "io/thread.h"

namespace {

// Large blocks keep system calls few; the sizes do not grow with the log.
std::uint8_t input_block[256 * 1024];
std::uint8_t output_block[256 * 1024];
std::uint8_t error_block[512];
// Output to a file or a pipe goes through a thread and its own blocks.
talvern::OutputThread output_thread;
// A log in a file is converted in parts by three threads.
constexpr int kPartWorkers = 3;
talvern::PartWorker part_workers[kPartWorkers];
// The streams themselves hold buffers too: they live here, not on a stack
// that the process's limit may keep small.
talvern::LogReader input;
talvern::LogWriter output;
talvern::LogWriter errors;

// What the run is given; its streams are made on its own thread, since
// each writer holds a span's spare room and the main thread's stack may be
// all but full before main begins.
struct Run {
    talvern::CommandLine line;
    talvern::ByteSource in;
    talvern::ByteSink out;
    std::uint8_t* out_buffer;
    std::size_t out_capacity;
    talvern::ByteSink err;
    const talvern::InParts* parts;
    bool input_is_output;
    talvern::Terminals terminals;
    int status;
};

void* run(void* context) {
    using namespace talvern;
    Run& r = *static_cast<Run*>(context);
    input = make_log_reader(r.in, input_block, sizeof input_block);
    output = make_log_writer(r.out, r.out_buffer, r.out_capacity);
    errors = make_log_writer(r.err, error_block, sizeof error_block);
    r.status = run_program(r.line, input, output, errors, r.parts, r.input_is_output, r.terminals);
    return nullptr;
}

// The program on the command line's arguments after its name.
int run_talvern(const talvern::CommandLine& line) {
    using namespace talvern;
    use_binary_standard_streams();
    int out_fd = 1, err_fd = 2;
    StandardInput in = standard_input(0);
    InParts parts{FileSource{}, kPartBytes, part_workers, kPartWorkers};
    const bool in_parts = input_file(&in, parts.file) && can_convert_in_parts(parts.file, parts.part_bytes);
    ByteSink out = descriptor_sink(&out_fd);
    std::uint8_t* out_buffer = output_block;
    std::size_t out_capacity = sizeof output_block;
    // Parts are written from their workers' own buffers.
    if (!in_parts && is_file_or_pipe(out_fd)) {
        out = output_thread_sink(output_thread, out, &out_buffer);
        out_capacity = kOutputBlockBytes;
    }
    Run r{line, input_source(&in), out, out_buffer, out_capacity, descriptor_sink(&err_fd),
          in_parts ? &parts : nullptr, input_is_written_by(in, out_fd), Terminals{is_terminal(0), is_terminal(out_fd)}, 1};
    run_on_thread(run, &r);
    if (in_parts && at_end_of_input(input)) leave_input_at_end(in);  // as after reading through it
    return r.status;
}

}  // namespace

#ifdef _WIN32
// The command line as the user typed it, in UTF-16, whatever the code page:
// its texts in UTF-8 here (at most 32767 units, three bytes a unit), then
// in Shift-JIS.
namespace {
constexpr std::size_t kMaxCommandLine = 32768;
char argument_bytes[3 * kMaxCommandLine + kMaxCommandLine];
char* argument_list[kMaxCommandLine];
}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::size_t used = 0;
    int count = 0;
    for (int i = 1; i < argc && count < static_cast<int>(kMaxCommandLine); ++i) {
        argument_list[count++] = argument_bytes + used;
        used += talvern::utf8_from_utf16(reinterpret_cast<const char16_t*>(argv[i]), argument_bytes + used) + 1;
    }
    return run_talvern(talvern::CommandLine{count, argument_list, talvern::TextForm::utf8});
}
#else
int main(int argc, char** argv) {
    const talvern::TextForm form =
        talvern::text_form_of_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    return run_talvern(talvern::CommandLine{argc - 1, argv + 1, form});
}
#endif
