// talvern-batch's reading modes: --check, --list, --json and --mbox over
// tagged files and logs, to standard output.
#pragma once

#include "base/settings.h"
#include "batch/batch.h"
#include "batch/options.h"
#include "batch/report.h"
#include "export/reading.h"
#include "io/std_streams.h"
#include "run/conversion_call.h"

namespace talvern {

// What a run of the reading modes keeps: the work of its inputs and its
// output's buffer (large: the caller's, never on a stack), the input read
// now and the stream --list writes to. Written by the run's one thread.
// A stream whose first block was read ahead: that block, then the rest.
struct ReadAhead {
    ByteSource below;
    long first;  // bytes in `block`, or -errno
    std::size_t given;
    const std::uint8_t* block;
};

struct ReadBackStorage {
    ReadingWork work;
    std::uint8_t output_block[64 * 1024];
    StandardInput input;
    PersonStream list_stream;
    // The input's first block, looked at before it is read: as large as
    // the conversion's first read; and the stream that gives it again.
    std::uint8_t first_block[sizeof ConversionBuffers::input_block];
    ReadAhead ahead;
};

// Reads every PATH of `options` in its reading mode, logs converted by
// `settings`, and answers the exit status:
// 0, or 1 when an input could not be read, a frame is broken or the
// output could not be written.
int read_back(const BatchOptions& options, const Settings& settings, const BatchStreams& streams, Reporter& reporter,
              ReadBackStorage& storage);

}  // namespace talvern
