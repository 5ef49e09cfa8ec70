// One log through the conversion's call, into a temporary output that is
// put in place when whole.
#include "batch/one_log.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "walk/log_names.h"
#include "io/std_streams.h"
#include "sys/descriptors.h"

namespace talvern {

namespace {

// The output on its way to the file starts to go to the disk every
// kWriteBackBytes, while the conversion goes on.
constexpr long long kWriteBackBytes = 8LL << 20;

struct WriteBack {
    ByteSink below;
    const SysOutput* output;
    long long written;
    long long started;  // bytes whose write-back has been started
};

long write_back_as_written(void* context, const std::uint8_t* bytes, std::size_t n) {
    WriteBack& w = *static_cast<WriteBack*>(context);
    const long failed = w.below.write(w.below.context, bytes, n);
    if (failed != 0) return failed;
    w.written += static_cast<long long>(n);
    if (w.written - w.started >= kWriteBackBytes) {
        sys_start_write_back(*w.output, w.started, w.written - w.started);
        w.started = w.written;
    }
    return 0;
}

// The input's reads counted as they come, into the run's total and the
// log's own; a file read in parts is read by several threads at once.
struct Counting {
    ByteSource in;
    FileSource file;
    std::atomic<long long>* run_total;
    std::atomic<long long> read{0};
};

void count(Counting& c, long got) {
    if (got <= 0) return;
    c.read.fetch_add(got, std::memory_order_relaxed);
    c.run_total->fetch_add(got, std::memory_order_relaxed);
}

long counted_read(void* context, std::uint8_t* into, std::size_t capacity) {
    Counting& c = *static_cast<Counting*>(context);
    const long got = c.in.read(c.in.context, into, capacity);
    count(c, got);
    return got;
}

long counted_read_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    Counting& c = *static_cast<Counting*>(context);
    const long got = c.file.read_at(c.file.context, into, n, offset);
    count(c, got);
    return got;
}

// Converts `in` into `out` on this thread: the output of a log converted
// as one stream is written here too, with no thread of its own. Answers
// in `read` the bytes read.
ConversionReport convert_stream(BatchRun& run, LogStorage& storage, StandardInput& in, ByteSink out,
                                bool out_costs_copying, int processors, long long& read) {
    FileSource file;
    ConversionInput input;
    Counting counting;
    counting.in = input_source(&in);
    counting.file = FileSource{};
    counting.run_total = &run.bytes_read;
    input.in = ByteSource{counted_read, &counting};
    if (input_file(&in, file)) {
        counting.file = file;
        file.read_at = counted_read_at;
        file.context = &counting;
        input.file = &file;
    }
    input.check = input_check(&in);
    input.part_bytes = kPartBytes;
    ConversionOutput output;
    output.out = out;
    output.costs_copying = out_costs_copying;
    // The log's share of the run's processors, of those the run found free
    // at its start; the quota is in the share already.
    const RunProcessors share{processors, run.free_processors, 0};
    const ConversionReport report = run_conversion(*run.settings, input, output, share, storage.conversion);
    // The threads that read it are done.
    read = counting.read.load(std::memory_order_relaxed);
    return report;
}

// The outcome of a conversion that ran, of a log of `size` bytes at the
// start (-1: not known).
LogOutcome of_report(LogOutcome outcome, const ConversionReport& report, long long size) {
    outcome.ran = true;
    outcome.report = report;
    outcome.messages = report.frames;
    outcome.kind = converted_whole(report) ? LogOutcome::converted : LogOutcome::failed;
    if (outcome.kind == LogOutcome::failed) return outcome;
    outcome.signs = signs_of_report(report, size);
    outcome.warned = warning_of(outcome.signs) != LogWarning::none;
    return outcome;
}

// The signs of a log whose output is kept, said again: its first block
// read again and its size looked at, nothing else.
void kept_signs(LogOutcome& outcome, int log_fd, long long size, LogStorage& storage) {
    std::size_t n = 0;
    while (n < sizeof storage.buffers.input_block) {
        const long got = sys_read(log_fd, storage.buffers.input_block + n, sizeof storage.buffers.input_block - n);
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    outcome.signs = signs_of_first_block(storage.buffers.input_block, n, size);
    outcome.warned = warning_of(outcome.signs) != LogWarning::none;
}

LogOutcome failure(LogOutcome outcome, const char* problem, long error) {
    outcome.kind = LogOutcome::failed;
    outcome.problem = problem;
    outcome.error = static_cast<int>(error < 0 ? -error : error);
    return outcome;
}

// Standard input, or a file of the system's read by its name, into
// standard output.
LogOutcome into_standard_output(const Job& job, BatchRun& run, LogStorage& storage, int processors) {
    LogOutcome outcome;
    int in_fd = run.in_fd;
    if (job.system_file) {
        const long fd = sys_open_for_reading(job.log.c_str());
        if (fd < 0) return failure(outcome, "cannot be read", fd);
        in_fd = static_cast<int>(fd);
    }
    StandardInput in;
    set_standard_input(in, in_fd);
    int out_fd = run.out_fd;
    // Writing the log over itself, ahead of the reading or behind it, would
    // destroy it or grow it without end; only a file that still has bytes
    // to read can be.
    FileSource file;
    if (input_is_written_by(in, out_fd) && input_file(&in, file) && file.end > file.start) {
        if (job.system_file) sys_close(in_fd);
        outcome.same_file = true;
        return outcome;
    }
    const long long size = input_file(&in, file) ? file.end - file.start : -1;
    long long read = 0;
    const ConversionReport report =
        convert_stream(run, storage, in, descriptor_sink(&out_fd), is_file_or_pipe(out_fd), processors, read);
    if (job.system_file) {
        sys_close(in_fd);
    } else if (report.read_in_parts) {
        leave_input_at_end(in);
    }
    outcome = of_report(outcome, report, size);
    // Read in parts, a file's bytes may be read more than once at the cuts.
    outcome.input_bytes = size >= 0 ? size : read;
    return outcome;
}

}  // namespace

LogStorage* make_log_storage() {
    auto* storage = new (std::nothrow) LogStorage;
    if (storage) wire_conversion_storage(storage->conversion, storage->buffers, true);
    return storage;
}

void free_log_storage(LogStorage* storage) { delete storage; }

void take_walked(const WalkedLog& walked, Job& job) {
    job.log = walked.log;
    job.output = walked.output;
    job.standard_input = walked.standard_input;
    job.system_file = walked.system_file;
    if (job.standard_input || job.system_file) return;
    job.name = walked.name;
    job.output_name = walked.output_name;
    job.size = walked.facts.size;
    job.modified = walked.facts.modified;
    job.volume = walked.facts.volume;
    job.index = walked.facts.index;
    job.mode = walked.mode;
    job.follow_link = walked.follow_link;
    job.folder = walked.folder;
    hold_folder(job.folder);
    job.output_folder = walked.output_folder;
    job.output_folder_error = walked.output_folder_error;
    if (job.output_folder) hold_folder(job.output_folder);
}

void release_job(Job& job) {
    let_go_folder(job.folder);
    let_go_folder(job.output_folder);
    job.folder = nullptr;
    job.output_folder = nullptr;
}

LogOutcome convert_one(const Job& job, BatchRun& run, LogStorage& storage, int processors) {
    if (job.standard_input || job.system_file) return into_standard_output(job, run, storage, processors);
    LogOutcome outcome;
    if (job.output_folder_error != 0) return failure(outcome, "its output cannot be made", job.output_folder_error);
    // No output is wider than its log, nor than the older output it replaces.
    unsigned mode = job.mode & 0666;
    EntryFacts existing;
    if (sys_entry_facts(job.output_folder->dir, job.output_name.c_str(), existing) == 0 &&
        existing.path.kind != PathKind::missing && !existing.path.is_link) {
        outcome.older_output = existing.path.kind == PathKind::file;
        // Written over, the log would be lost (a hard link, or a log of
        // the output's name).
        if (existing.path.volume == job.volume && existing.path.index == job.index && job.index != 0)
            return failure(outcome, "its output would replace the log itself", 0);
        if (existing.path.kind != PathKind::file) return failure(outcome, "its output's name is taken by a folder", 0);
        if (run.options->update && existing.path.modified > job.modified) {
            outcome.kind = LogOutcome::kept;
            // The first run's warnings are said again; a log that cannot
            // be opened now keeps its output all the same.
            const long kept_fd = sys_open_for_reading_at(job.folder->dir, job.name.c_str(), job.follow_link);
            if (kept_fd >= 0) {
                kept_signs(outcome, static_cast<int>(kept_fd), job.size, storage);
                sys_close(static_cast<int>(kept_fd));
            }
            return outcome;
        }
        mode &= existing.mode;
    }
    const long fd = sys_open_for_reading_at(job.folder->dir, job.name.c_str(), job.follow_link);
    if (fd < 0) return failure(outcome, "cannot be read", fd);
    const int log_fd = static_cast<int>(fd);
    DescriptorFacts facts;
    if (sys_descriptor_facts(log_fd, facts) != 0 || facts.kind != DescriptorKind::regular) {
        sys_close(log_fd);
        return failure(outcome, "is not a file", 0);
    }
    // The name was given another file since the walk looked at it.
    if (facts.volume != job.volume || facts.index != job.index) {
        sys_close(log_fd);
        return failure(outcome, "was replaced by another file before it was read", 0);
    }
    SysOutput output;
    long opened = -EAGAIN;
    for (int attempt = 0; opened == -EAGAIN && attempt < 8; ++attempt) {
        if (!temporary_name(run.process, run.outputs.fetch_add(1), storage.temporary, sizeof storage.temporary)) {
            opened = -ENAMETOOLONG;
            break;
        }
        opened = sys_open_output_at(output, job.output_folder->dir, storage.temporary, mode);
    }
    if (opened != 0) {
        sys_close(log_fd);
        return failure(outcome, "its output cannot be made", opened);
    }
    StandardInput in;
    set_standard_input(in, log_fd);
    WriteBack write_back{descriptor_sink(&output.fd), &output, 0, 0};
    long long read = 0;
    outcome = of_report(outcome, convert_stream(run, storage, in, ByteSink{write_back_as_written, &write_back}, true,
                                                processors, read),
                         job.size);
    sys_close(log_fd);
    if (outcome.kind == LogOutcome::failed) {
        sys_drop_output_at(output, job.output_folder->dir, storage.temporary);
        return outcome;
    }
    if (outcome.warned && run.options->strict) {
        sys_drop_output_at(output, job.output_folder->dir, storage.temporary);
        outcome.kind = LogOutcome::failed;
        outcome.strict_failed = true;
        return outcome;
    }
    const long committed = sys_commit_output_at(output, job.output_folder->dir, storage.temporary, job.output_name.c_str());
    if (committed != 0) {
        sys_drop_output_at(output, job.output_folder->dir, storage.temporary);
        return failure(outcome, "its output cannot be written", committed);
    }
    outcome.kind = LogOutcome::converted;
    outcome.older_output = false;
    return outcome;
}

}  // namespace talvern
