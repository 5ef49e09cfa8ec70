// talvern: capture log on standard input, tagged message file on standard
// output.
#include <cstdint>

#include "driver/output_thread.h"
#include "driver/parallel_conversion.h"
#include "driver/program.h"
#include "driver/std_streams.h"

namespace {

// Large blocks keep system calls few; the sizes do not grow with the log.
std::uint8_t input_block[256 * 1024];
std::uint8_t output_block[256 * 1024];
std::uint8_t error_block[512];
// Output to a file or a pipe goes through a thread and its own blocks.
talvern::OutputThread output_thread;

}  // namespace

int main(int argc, char** argv) {
    using namespace talvern;
    use_binary_standard_streams();
    int in_fd = 0, out_fd = 1, err_fd = 2;
    ByteSink out = descriptor_sink(&out_fd);
    std::uint8_t* out_buffer = output_block;
    std::size_t out_capacity = sizeof output_block;
    // A log in a file is converted in parts, each thread writing its own.
    const int parts_fd = can_convert_in_parts(in_fd) ? in_fd : -1;
    if (parts_fd < 0 && is_file_or_pipe(out_fd)) {
        out = output_thread_sink(output_thread, out, &out_buffer);
        out_capacity = kOutputBlockBytes;
    }
    LogReader input = make_log_reader(descriptor_source(&in_fd), input_block, sizeof input_block);
    LogWriter output = make_log_writer(out, out_buffer, out_capacity);
    LogWriter errors = make_log_writer(descriptor_sink(&err_fd), error_block, sizeof error_block);
    return run_program(argc - 1, argv + 1, input, output, errors, parts_fd);
}
