// One log converted in-process by the filter's own run, into an output
// that takes its target's place only when whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "batch/jobs.h"
#include "batch/options.h"
#include "cli/wiring.h"
#include "convert/parallel_conversion.h"
#include "io/output_thread.h"
#include "sys/folders.h"
#include "sys/threads.h"

namespace talvern {

// What every conversion of a run shares, read only while logs convert.
struct BatchRun {
    const BatchOptions* options;
    TextForm form;
    unsigned long process;               // for temporary names
    std::atomic<unsigned long> outputs;  // temporary names made so far
    int in_fd;                           // for the log "-"
    int out_fd;
};

// One converting thread's storage: every buffer of a conversion, reused
// log after log, none of it on a stack.
struct LogStorage {
    std::uint8_t input_block[256 * 1024];
    std::uint8_t output_block[256 * 1024];
    std::uint8_t error_block[512];
    alignas(16) std::uint8_t stack[kThreadStackBytes];
    OutputThread output_thread;
    PartWorker part_workers[kMaxPartWorkers];
    PartsRun parts_run;
    LogReader input;
    LogWriter output;
    LogWriter errors;
    // What the run said, each line "TALVERN: ...\r\n".
    std::uint8_t said[8192];
    std::size_t said_used;
    // The conversion's letters as typed, copied anew for each log: the
    // filter's parser turns their texts into Shift-JIS in place.
    char* letter_bytes;
    char** letters;
    char temporary[64];
};

// Makes the storage's copies of the letters; answers null where memory
// is short. free_log_storage frees it all.
LogStorage* make_log_storage(const BatchOptions& options);
void free_log_storage(LogStorage* storage);

struct LogOutcome {
    enum Kind { converted, kept, failed } kind = failed;
    long long messages = 0;
    bool warned = false;         // the run gave hints, or no message was found
    bool no_message = false;
    bool run_failed = false;     // the run's last line says why it failed
    bool strict_failed = false;  // --strict failed it for a warning
    bool older_output = false;   // an output was there before and stays
    const char* problem = nullptr;  // the run's own failure, or null
    int error = 0;               // its errno, or 0
};

// Converts the job's log on `processors` and answers what came of it;
// the run's lines are left in `storage.said`.
LogOutcome convert_one(const Job& job, BatchRun& run, LogStorage& storage, int processors);

}  // namespace talvern
