// One log through the filter's run, into a temporary output that is put
// in place when whole.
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

long keep_said(void* context, const std::uint8_t* bytes, std::size_t n) {
    LogStorage& storage = *static_cast<LogStorage*>(context);
    const std::size_t room = sizeof storage.said - storage.said_used;
    const std::size_t taken = n < room ? n : room;
    std::memcpy(storage.said + storage.said_used, bytes, taken);
    storage.said_used += taken;
    return 0;
}

// The records are set field by field, by name, as the filter's main sets
// them.
void set_run_storage(RunStorage& r, LogStorage& s) {
    r = RunStorage{};
    r.input_block = s.input_block;
    r.input_bytes = sizeof s.input_block;
    r.output_block = s.output_block;
    r.output_bytes = sizeof s.output_block;
    r.error_block = s.error_block;
    r.error_bytes = sizeof s.error_block;
    r.output_thread = &s.output_thread;
    r.part_workers = s.part_workers;
    r.part_worker_count = kMaxPartWorkers;
    r.parts_run = &s.parts_run;
    r.stack = s.stack;
    r.stack_bytes = sizeof s.stack;
    r.scan = nullptr;  // the best build
    r.input = &s.input;
    r.output = &s.output;
    r.errors = &s.errors;
}

// A fresh copy of the letters as typed.
CommandLine letters_of(const BatchRun& run, LogStorage& storage) {
    const BatchOptions& options = *run.options;
    char* at = storage.letter_bytes;
    for (int i = 0; i < options.letter_count; ++i) {
        const std::size_t n = std::strlen(options.letters[i]) + 1;
        std::memcpy(at, options.letters[i], n);
        storage.letters[i] = at;
        at += n;
    }
    return CommandLine{options.letter_count, storage.letters, run.form};
}

// Runs the filter's conversion of `in` into `out`.
RunResult convert_stream(BatchRun& run, LogStorage& storage, StandardInput& in, void (*leave_at_end)(void*),
                         ByteSink out, bool out_costs_copying, bool out_is_the_input, int processors) {
    FileSource file;
    const bool is_file = input_file(&in, file);
    RunStreams streams;
    streams.in = input_source(&in);
    streams.file = is_file ? &file : nullptr;
    streams.leave_at_end = leave_at_end;
    streams.out = out;
    streams.out_costs_copying = out_costs_copying;
    streams.out_is_the_input = out_is_the_input;
    streams.err = ByteSink{keep_said, &storage};
    streams.processors = processors;
    streams.part_bytes = kPartBytes;
    streams.terminals = Terminals{};
    streams.share_processors = true;
    streams.input_check = input_check(&in);
    streams.command_line_hints = false;  // said once for all the logs
    RunStorage buffers;
    set_run_storage(buffers, storage);
    return run_on_streams(letters_of(run, storage), streams, buffers);
}

LogOutcome failure(LogOutcome outcome, const char* problem, long error) {
    outcome.kind = LogOutcome::failed;
    outcome.problem = problem;
    outcome.error = static_cast<int>(error < 0 ? -error : error);
    return outcome;
}

void leave_on_standard_input(void* in) { leave_input_at_end(*static_cast<StandardInput*>(in)); }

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
    const RunResult result = convert_stream(run, storage, in, job.system_file ? nullptr : leave_on_standard_input,
                                            descriptor_sink(&out_fd),
                                            is_file_or_pipe(out_fd), input_is_written_by(in, out_fd), processors);
    outcome.messages = result.frames;
    outcome.kind = result.status == 0 ? LogOutcome::converted : LogOutcome::failed;
    outcome.run_failed = result.status != 0;
    outcome.no_message = result.status == 0 && result.frames == 0;
    outcome.warned = result.status == 0 && (storage.said_used > 0 || outcome.no_message);
    if (job.system_file) sys_close(in_fd);
    return outcome;
}

}  // namespace

LogStorage* make_log_storage(const BatchOptions& options) {
    auto* storage = new (std::nothrow) LogStorage;
    if (!storage) return nullptr;
    std::size_t bytes = 1;
    for (int i = 0; i < options.letter_count; ++i) bytes += std::strlen(options.letters[i]) + 1;
    storage->letter_bytes = new (std::nothrow) char[bytes];
    storage->letters = new (std::nothrow) char*[static_cast<std::size_t>(options.letter_count) + 1];
    if (!storage->letter_bytes || !storage->letters) {
        free_log_storage(storage);
        return nullptr;
    }
    return storage;
}

void free_log_storage(LogStorage* storage) {
    if (!storage) return;
    delete[] storage->letter_bytes;
    delete[] storage->letters;
    delete storage;
}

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
    storage.said_used = 0;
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
    const RunResult result = convert_stream(run, storage, in, nullptr, ByteSink{write_back_as_written, &write_back},
                                            true, false, processors);
    sys_close(log_fd);
    outcome.messages = result.frames;
    if (result.status != 0) {
        sys_drop_output_at(output, job.output_folder->dir, storage.temporary);
        outcome.kind = LogOutcome::failed;
        outcome.run_failed = true;
        return outcome;
    }
    outcome.no_message = result.frames == 0;
    outcome.warned = storage.said_used > 0 || outcome.no_message;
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
