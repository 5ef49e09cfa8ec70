// The run of talvern-batch: the command line, then the one mode it asks for.
#include "batch/batch.h"

#include <vector>

#include "batch/options.h"
#include "io/std_streams.h"

namespace talvern {

namespace {

std::uint8_t error_block[4096];
std::uint8_t answer_block[4096];

int convert_all(const BatchOptions&, const CommandLine&, const BatchStreams&, LogWriter& errors) {
    write_text(errors, "talvern-batch: converting is not built yet\n");
    flush_writer(errors);
    return 1;
}

}  // namespace

int run_batch(const CommandLine& line, const BatchStreams& streams) {
    int err_fd = streams.err_fd;
    int out_fd = streams.out_fd;
    LogWriter errors = make_log_writer(descriptor_sink(&err_fd), error_block, sizeof error_block);
    const auto room = static_cast<std::size_t>(line.count > 0 ? line.count : 1);
    std::vector<char*> letters(room), paths(room);
    BatchOptions options;
    const UsageProblem problem = parse_batch_options(line, options, letters.data(), paths.data());
    if (problem.error != UsageError::none) {
        write_text(errors, "talvern-batch: ");
        write_usage_problem(errors, problem);
        flush_writer(errors);
        return 2;
    }
    switch (options.mode) {
        case BatchMode::help:
        case BatchMode::version: {
            LogWriter answer = make_log_writer(descriptor_sink(&out_fd), answer_block, sizeof answer_block);
            if (options.mode == BatchMode::help) {
                write_batch_help(answer, line.form);
            } else {
                write_text(answer, kBatchVersion);
            }
            if (finish_writer(answer)) return 0;
            write_text(errors, "talvern-batch: write error on standard output\n");
            flush_writer(errors);
            return 1;
        }
        case BatchMode::convert:
            return convert_all(options, line, streams, errors);
    }
    return 1;
}

}  // namespace talvern
