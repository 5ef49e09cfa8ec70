// One log converted in-process by the conversion's call, into an output
// that takes its target's place only when whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "batch/jobs.h"
#include "batch/options.h"
#include "run/conversion_call.h"
#include "run/log_signs.h"
#include "sys/folders.h"

namespace talvern {

// What every conversion of a run shares, read only while logs convert.
struct BatchRun {
    const BatchOptions* options;
    const Settings* settings;            // the conversion's letters, read once
    unsigned long process;               // for temporary names
    std::atomic<unsigned long> outputs;  // temporary names made so far
    int in_fd;                           // for the log "-"
    int out_fd;
    int free_processors;                 // left free by other programs when the run began (0: not known)
    std::atomic<long long> bytes_read{0};  // of every log so far, as read, for the progress line
};

// One converting thread's storage: every buffer of a conversion, reused
// log after log, none of it on a stack.
struct LogStorage {
    ConversionBuffers buffers;
    ConversionStorage conversion;  // over `buffers`
    char temporary[64];
};

// Answers the storage, or null where memory is short; free_log_storage
// frees it.
LogStorage* make_log_storage();
void free_log_storage(LogStorage* storage);

struct LogOutcome {
    enum Kind { converted, kept, failed } kind = failed;
    long long messages = 0;
    bool warned = false;         // a whole conversion, or a kept output, with a warning (warning_of)
    LogSigns signs;              // the log's signs
    bool ran = false;            // the conversion ran: `report` is its
    bool same_file = false;      // standard output is the file standard input reads
    ConversionReport report;     // what the conversion came to
    bool strict_failed = false;  // --strict failed it for a warning
    bool older_output = false;   // an output was there before and stays
    const char* problem = nullptr;  // the run's own failure, or null
    int error = 0;               // its errno, or 0
    long long input_bytes = 0;   // standard input's (or a system file's) bytes read
};

// Converts the job's log on `processors` and answers what came of it.
LogOutcome convert_one(const Job& job, BatchRun& run, LogStorage& storage, int processors);

}  // namespace talvern
