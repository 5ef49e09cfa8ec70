// talvern: capture log on standard input, tagged message file on standard
// output. Here is the storage of a run: every buffer, the stream records
// and the descriptors; cli/wiring.cpp decides what is done with them.
#include <cstdint>
#include <cstdlib>

#include "cli/locale.h"
#include "cli/option_text.h"
#include "cli/wiring.h"
#include "convert/parallel_conversion.h"
#include "io/output_thread.h"
#include "io/std_streams.h"
#include "sys/threads.h"

namespace {

// Large blocks keep system calls few; the sizes do not grow with the log.
std::uint8_t input_block[256 * 1024];
std::uint8_t output_block[256 * 1024];
std::uint8_t error_block[512];
// Output to a file or a pipe goes through a thread and its own blocks.
talvern::OutputThread output_thread;
// A log in a file is converted in parts by up to this many threads.
talvern::PartWorker part_workers[talvern::kMaxPartWorkers];
// The run's stack where no thread can start (untouched otherwise).
alignas(16) std::uint8_t run_stack[talvern::kThreadStackBytes];
// The streams themselves hold buffers too: they live here, not on a stack
// that the process's limit may keep small.
talvern::LogReader input;
talvern::LogWriter output;
talvern::LogWriter errors;
talvern::StandardInput standard_in;
talvern::FileSource input_as_file;
int out_fd = 1;
int err_fd = 2;
talvern::RunStreams streams;
talvern::RunStorage storage{input_block,     sizeof input_block, output_block, sizeof output_block,
                            error_block,     sizeof error_block, &output_thread, part_workers,
                            talvern::kMaxPartWorkers, run_stack, sizeof run_stack, nullptr,
                            &input,          &output,            &errors};

void leave_at_end(void* in) { talvern::leave_input_at_end(*static_cast<talvern::StandardInput*>(in)); }

// The program on the command line's arguments after its name.
int run_talvern(const talvern::CommandLine& line) {
    using namespace talvern;
    use_binary_standard_streams();
    standard_in = standard_input(0);
    const bool is_file = input_file(&standard_in, input_as_file);
    streams = RunStreams{input_source(&standard_in), is_file ? &input_as_file : nullptr, leave_at_end,
                         descriptor_sink(&out_fd), is_file_or_pipe(out_fd),
                         input_is_written_by(standard_in, out_fd), descriptor_sink(&err_fd),
                         sys_usable_processors(), kPartBytes, Terminals{is_terminal(0), is_terminal(out_fd)}};
    return run_on_streams(line, streams, storage);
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
