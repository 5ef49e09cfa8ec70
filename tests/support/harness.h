// Runs the program in-process over strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "run/option_text.h"
#include "io/file_source.h"
#include "io/input_change.h"
#include "io/log_reader.h"
#include "scan/plain_scan.h"

namespace talvern_test {

struct Outcome {
    std::string out;
    std::string err;
    int status;
    int writes_after_failure;  // sink writes tried after the sink failed
    // Where reads of a file that a FileChange changed stopped: at the
    // failed read, or short of what they asked for.
    std::vector<std::size_t> changed_read_ends;
    std::size_t file_reads;  // reads of the file converted in parts
    long long frames;        // the messages framed, as the run counted them
};

// A change to the log's file while it is converted in parts: before read
// number `at_read` of the file (counted from 0 over all threads), the file
// is cut to `truncate_to` bytes (when that is set), `append` is added to
// it, and that read fails with `fail` (when set).
struct FileChange {
    std::size_t at_read = ~std::size_t{0};
    std::size_t truncate_to = ~std::size_t{0};
    std::string append;
    int fail = 0;
};

struct Streams {
    std::size_t read_chunk = 1 << 20;    // bytes per read of the source at most
    std::size_t input_block = 64 * 1024;
    std::size_t output_block = 64 * 1024;
    int read_error = 0;                 // errno the source gives after its bytes
    std::size_t write_limit = ~std::size_t{0};  // bytes the sink takes before ENOSPC
    bool writer_thread = false;  // output through a writer thread (its own blocks)
    unsigned write_pause_us = 0;  // the sink sleeps this long in every write
    // When set: the log is read from a file, converted in parts of about so
    // many bytes by `part_workers` threads (at most kMaxPartWorkers).
    std::size_t part_bytes = 0;
    int part_workers = 3;
    int processors = 4;  // the processors the run may use (one: no threads at all)
    talvern::ScanKind scan = talvern::ScanKind::best;  // the scan's build (one the processor has)
    bool bulk_copy = true;  // false: the scan finds no plain lines, every line takes the line path
    FileChange change;  // to the file read in parts
    talvern::TextForm text_form = talvern::TextForm::bytes;  // how the option texts are typed
};

// Runs TALVERN with `args` on `input`.
Outcome run(const std::string& input, const std::vector<std::string>& args = {}, const Streams& streams = {});

// Runs TALVERN with `args` on the sources given (`file` for the parts, when
// Streams::part_bytes is set) and the check of what became of them; the
// rest of `streams` as run() takes it (not its source's or file's fields).
Outcome run_with(const std::vector<std::string>& args, const Streams& streams, talvern::ByteSource in,
                 const talvern::FileSource* file, talvern::InputCheck input_check);

// run() with only Streams::part_bytes set.
Outcome run_in_parts(const std::string& input, const std::vector<std::string>& args, std::size_t part_bytes);

// Standard output of run(), for the cases where nothing else matters.
std::string convert(const std::string& input, const std::vector<std::string>& args = {});

// Turns every LF into CR LF, to write expected output as plain lines.
std::string dos(const std::string& lines);

}  // namespace talvern_test
