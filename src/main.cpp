// talvern: capture log on standard input, tagged message file on standard
// output.
#include <cstdint>

#include "io/output_thread.h"
#include "convert/parallel_conversion.h"
#include "cli/program.h"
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

struct Run {
    int count;
    const char* const* arguments;
    talvern::LogReader* input;
    talvern::LogWriter* output;
    talvern::LogWriter* errors;
    const talvern::InParts* parts;
    bool input_is_output;
    int status;
};

void* run(void* context) {
    Run& r = *static_cast<Run*>(context);
    r.status = talvern::run_program(r.count, r.arguments, *r.input, *r.output, *r.errors, r.parts, r.input_is_output);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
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
    input = make_log_reader(input_source(&in), input_block, sizeof input_block);
    output = make_log_writer(out, out_buffer, out_capacity);
    errors = make_log_writer(descriptor_sink(&err_fd), error_block, sizeof error_block);
    Run r{argc - 1, argv + 1, &input, &output, &errors, in_parts ? &parts : nullptr, input_is_written_by(in, out_fd), 1};
    run_on_thread(run, &r);
    if (in_parts) leave_input_at_end(in);
    return r.status;
}
