// talvern: capture log on standard input, tagged message file on standard
// output.
#include <cstdint>

#include "driver/program.h"
#include "driver/std_streams.h"
#include "driver/threaded_streams.h"

namespace {

// Standard input and output go through rings of large blocks, each with a
// thread of its own; the sizes do not grow with the log.
talvern::ThreadedInput input_stream;
talvern::ThreadedOutput output_stream;
std::uint8_t error_block[512];

}  // namespace

int main(int argc, char** argv) {
    using namespace talvern;
    use_binary_standard_streams();
    int err_fd = 2;
    std::uint8_t* output_block = nullptr;
    const ByteSink out = threaded_sink(output_stream, 1, &output_block);
    LogReader input = make_log_reader(threaded_source(input_stream, 0), nullptr, 0);
    LogWriter output = make_log_writer(out, output_block, kStreamBlockBytes);
    LogWriter errors = make_log_writer(descriptor_sink(&err_fd), error_block, sizeof error_block);
    return run_program(argc - 1, argv + 1, input, output, errors);
}
