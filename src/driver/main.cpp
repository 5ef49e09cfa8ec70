// talvern: capture log on standard input, tagged message file on standard
// output.
#include <cstdint>

#include "driver/program.h"
#include "driver/std_streams.h"

namespace {

// Large blocks keep system calls few; the sizes do not grow with the log.
std::uint8_t input_block[256 * 1024];
std::uint8_t output_block[256 * 1024];
std::uint8_t error_block[512];

}  // namespace

int main(int argc, char** argv) {
    using namespace talvern;
    use_binary_standard_streams();
    int in_fd = 0, out_fd = 1, err_fd = 2;
    LogReader input = make_log_reader(descriptor_source(&in_fd), input_block, sizeof input_block);
    LogWriter output = make_log_writer(descriptor_sink(&out_fd), output_block, sizeof output_block);
    LogWriter errors = make_log_writer(descriptor_sink(&err_fd), error_block, sizeof error_block);
    return run_program(argc - 1, argv + 1, input, output, errors);
}
