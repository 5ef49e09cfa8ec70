// The conversion as one call: settings, an input, an output, the run's
// processors and the caller's storage in; a report of values out. Each
// program says what the report means in its own words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "convert/parallel_conversion.h"
#include "io/file_source.h"
#include "io/input_change.h"
#include "io/log_reader.h"
#include "io/log_writer.h"
#include "io/output_thread.h"
#include "run/first_block.h"

namespace talvern {

// The processors a run's conversions share, found once a run.
struct RunProcessors {
    int usable;              // the process may run on (its affinity)
    int free;                // of those, left free by other programs when the run began
    long long quota_millis;  // the container's CPU quota, in thousandths of a CPU; 0: none
};

struct ConversionInput {
    ByteSource in;                     // the input, read through
    const FileSource* file = nullptr;  // the input as a file read at any offset (in parts), or null
    InputCheck check = {};             // what became of it once it ended; none for a pipe
    std::size_t part_bytes = 0;        // the size of a part (kPartBytes; tests choose smaller)
};

struct ConversionOutput {
    ByteSink out;
    bool costs_copying = false;  // a file, a pipe or a socket (not a terminal or a device)
};

// The caller's storage for a conversion, none of it on a stack.
struct ConversionStorage {
    std::uint8_t* input_block;
    std::size_t input_bytes;
    std::uint8_t* output_block;
    std::size_t output_bytes;
    // Writes the output while the parts convert, where the plan has such a
    // thread, and unless `stream_without_writer` that of a log converted as
    // one stream too (with it the converting thread writes that itself).
    OutputThread* output_thread;
    bool stream_without_writer;
    PartWorker* part_workers;
    int part_worker_count;
    PartsRun* parts_run;
    const ScanBuild* scan;  // the scan's build, or null for the best
    LogReader* input;
    LogWriter* output;
};

// Every buffer of a conversion at the programs' sizes, in one record.
struct ConversionBuffers {
    // Large blocks keep system calls few; the sizes do not grow with the log.
    std::uint8_t input_block[256 * 1024];
    std::uint8_t output_block[256 * 1024];
    OutputThread output_thread;
    PartWorker part_workers[kMaxPartWorkers];
    PartsRun parts_run;
    LogReader input;
    LogWriter output;
};

// Points `storage` at `buffers`, field by field (a C++17 build has no
// designated initializers, and by position two adjacent fields of one type
// could change places unseen).
void wire_conversion_storage(ConversionStorage& storage, ConversionBuffers& buffers, bool stream_without_writer);

// The first block's sign, handed over once the first block is read and
// before any output byte is written.
struct SignWatch {
    void (*seen)(void* context, InputSign sign) = nullptr;
    void* context = nullptr;
};

// What a conversion came to.
struct ConversionReport {
    long long frames = 0;  // messages framed in the output written (all of the log's where nothing failed)
    int read_error = 0;    // the input's first error: errno of the read that ended it, or 0
    int write_error = 0;   // the output's first error: errno of its first failed write, or 0
    // What became of the input while it was read; judged only where both
    // streams held.
    InputVerdict change = {InputChange::none, 0, -1};
    InputSign sign = InputSign::none;  // what the first block shows
    long long first_ctrl_z = -1;       // the offset of the first block's first Ctrl-Z, or -1
    bool read_in_parts = false;        // the file was read in parts to its end (its offset was not moved)
};

// Answers whether the report is of a whole conversion of one state of the input.
inline bool converted_whole(const ConversionReport& report) {
    return !report.read_error && !report.write_error && report.change.change == InputChange::none;
}

// Converts `input` into `output` by `settings`: in parts on several threads
// where the input is a file of more than one part and the processors allow,
// else as one stream (with a writer thread of its own where the output
// costs copying, there are processors for it and the storage has one). The
// output is flushed when the call answers.
ConversionReport run_conversion(const Settings& settings, const ConversionInput& input, const ConversionOutput& output,
                                const RunProcessors& processors, ConversionStorage& storage, SignWatch watch = {});

}  // namespace talvern
