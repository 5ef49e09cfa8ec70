// The run of talvern-batch: the command line, then the one mode it asks
// for; converting is the logs found, then converted a log a thread.
#include "batch/batch.h"

#include <cstring>
#include <vector>

#include "batch/jobs.h"
#include "batch/names.h"
#include "batch/one_log.h"
#include "batch/options.h"
#include "batch/queue.h"
#include "batch/read_back.h"
#include "batch/report.h"
#include "run/hints.h"
#include "run/options.h"
#include "io/std_streams.h"
#include "sys/clock.h"
#include "sys/own_console.h"
#include "sys/files.h"
#include "sys/threads.h"

namespace talvern {

namespace {

std::uint8_t error_block[4096];
std::uint8_t answer_block[4096];

// The progress line comes once the work has taken this long.
constexpr long long kProgressAfterNs = 500000000LL;
constexpr long kProgressEveryMs = 200;

// What the converting threads share; `lock` is held around every use of
// `queue`, `tally` and `reporter`.
struct Shared {
    const JobList* list;
    const std::vector<std::size_t>* order;  // the jobs to convert
    BatchRun* run;
    int usable;
    SysLock lock;
    SysCondition woken;  // a log is done: wakes the thread that draws the progress
    LogQueue queue;
    Tally tally;
    Reporter reporter;
};

struct Worker {
    Shared* shared;
    LogStorage* storage;
    SysThread thread;
};

// What became of the output of a log that failed.
const char* output_left(const LogOutcome& outcome) {
    return outcome.older_output ? "; its older output is left as it was" : "; no output is written";
}

// A line about the log: what it says, then `suffix` (or null).
void say_line(Reporter& r, const char* log, const char* what, int error, const char* suffix) {
    begin_line(r, log);
    write_text(*r.errors, what);
    if (error) {
        write_text(*r.errors, ": ");
        write_text(*r.errors, std::strerror(error));
    }
    if (suffix) write_text(*r.errors, suffix);
    end_line(r);
}

// The lines about one log, and its place in the tally.
void say_outcome(Shared& s, const Job& job, const LogOutcome& outcome) {
    Reporter& r = s.reporter;
    const char* log = text_at(*s.list, job.log);
    if (outcome.same_file) say_line(r, log, "input file is output file", 0, nullptr);
    if (outcome.ran) say_conversion_report(r, log, outcome.report, job.standard_input ? nullptr : output_left(outcome));
    if (outcome.problem) {
        begin_line(r, log);
        write_text(*r.errors, outcome.problem);
        if (outcome.error) {
            write_text(*r.errors, ": ");
            write_text(*r.errors, std::strerror(outcome.error));
        }
        write_text(*r.errors, output_left(outcome));
        end_line(r);
    }
    if (outcome.no_message) {
        begin_line(r, log);
        write_text(*r.errors, "no message was found in the log");
        end_line(r);
    }
    if (outcome.strict_failed) {
        begin_line(r, log);
        write_text(*r.errors, "--strict: failed for its warning");
        write_text(*r.errors, output_left(outcome));
        end_line(r);
    }
    if (s.run->options->verbose && outcome.kind != LogOutcome::failed) {
        begin_line(r, log);
        if (outcome.kind == LogOutcome::kept) {
            write_text(*r.errors, "kept ");
            write_shown_name(*r.errors, text_at(*s.list, job.output), r.form);
            write_text(*r.errors, ", newer than the log");
        } else {
            write_number(*r.errors, outcome.messages);
            write_text(*r.errors, outcome.messages == 1 ? " message, into " : " messages, into ");
            write_shown_name(*r.errors, job.standard_input ? "standard output" : text_at(*s.list, job.output), r.form);
        }
        end_line(r);
    }
    Tally& t = s.tally;
    t.converted += outcome.kind == LogOutcome::converted;
    t.kept += outcome.kind == LogOutcome::kept;
    t.failed += outcome.kind == LogOutcome::failed;
    t.warned += outcome.warned;
    t.messages += outcome.kind == LogOutcome::converted ? outcome.messages : 0;
}

void* convert_logs(void* context) {
    Worker& w = *static_cast<Worker*>(context);
    Shared& s = *w.shared;
    for (;;) {
        sys_lock(s.lock);
        const long long next = start_next(s.queue);
        const int processors = processors_for_started(s.queue, s.usable);
        sys_unlock(s.lock);
        if (next < 0) break;
        const Job& job = s.list->jobs[(*s.order)[static_cast<std::size_t>(next)]];
        const LogOutcome outcome = convert_one(job, *s.list, *s.run, *w.storage, processors);
        sys_lock(s.lock);
        finish_one(s.queue, job.size);
        say_outcome(s, job, outcome);
        sys_wake_one(s.woken);  // the one waiting is the thread that draws the progress
        sys_unlock(s.lock);
    }
    return nullptr;
}

// The conversion's letters, read once a run (their texts turned into
// Shift-JIS in place): a text without a Shift-JIS form stops the run.
bool read_letters(const BatchOptions& options, TextForm form, Settings& settings, OptionFindings& findings,
                  Reporter& reporter) {
    char bad_letter = 0;
    if (parse_options(settings, CommandLine{options.letter_count, options.letters, form}, bad_letter, &findings) ==
        OptionsOutcome::bad_text) {
        begin_own_line(reporter);
        write_text(*reporter.errors, "option -");
        write_byte(*reporter.errors, static_cast<std::uint8_t>(bad_letter));
        write_text(*reporter.errors, ": a character has no Shift-JIS form");
        end_line(reporter);
        return false;
    }
    return true;
}

// The hints at the letters, once for all the logs.
void say_letter_hints(const BatchOptions& options, TextForm form, const OptionFindings& findings, Reporter& reporter) {
    clear_progress(reporter);  // the hints write their lines' openings themselves
    write_command_line_hints(*reporter.errors, CommandLine{options.letter_count, options.letters, form}, findings,
                             Terminals{}, "talvern-batch: ");
    if (options.value_apart >= 0) {
        const char* letter = options.letters[options.value_apart];
        begin_own_line(reporter);
        write_text(*reporter.errors, letter);
        write_text(*reporter.errors, " is followed by a PATH: a value goes right behind the letter, as in ");
        write_text(*reporter.errors, letter);
        write_text(*reporter.errors, "VALUE");
        end_line(reporter);
    }
}

int convert_all(const BatchOptions& options, const Settings& settings, const BatchStreams& streams,
                Reporter& reporter) {
    JobList list;
    find_logs(options, list, reporter);
    mark_collisions(list, reporter);
    Shared s;
    s.list = &list;
    std::vector<std::size_t> order;
    Tally& tally = s.tally;
    tally.logs = static_cast<long long>(list.jobs.size()) + list.problems;
    tally.failed = list.problems;
    for (std::size_t i = 0; i < list.jobs.size(); ++i) {
        tally.bytes += list.jobs[i].size;
        if (list.jobs[i].collides) {
            ++tally.failed;
        } else {
            order.push_back(i);
        }
    }
    s.order = &order;
    BatchRun run{&options, &settings, sys_process_id(), {0}, streams.in_fd, streams.out_fd, streams.free_processors};
    s.run = &run;
    s.usable = streams.processors;
    s.reporter = reporter;
    sys_make_lock(s.lock);
    sys_make_condition(s.woken);
    const long long count = static_cast<long long>(order.size());
    const int threads = count < streams.processors ? static_cast<int>(count) : streams.processors;
    s.queue = make_log_queue(count, tally.bytes, threads);
    // A thread for each storage that memory allows; where none can start,
    // the logs one after another on this one.
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    int made = 0;
    int started = 0;
    for (Worker& w : workers) {
        w.shared = &s;
        w.storage = make_log_storage();
        if (!w.storage) break;
        ++made;
        if (sys_start_thread(w.thread, convert_logs, &w, kThreadStackBytes) != 0) break;
        ++started;
    }
    if (count > 0 && made == 0) {
        begin_own_line(s.reporter);
        write_text(*s.reporter.errors, "no memory for converting");
        end_line(s.reporter);
        tally.failed += count;
    } else if (count > 0 && started == 0) {
        convert_logs(&workers[0]);
    } else {
        const long long began = sys_monotonic_ns();
        sys_lock(s.lock);
        while (!all_done(s.queue)) {
            sys_sleep_at_most(s.woken, s.lock, kProgressEveryMs);
            const long long elapsed = sys_monotonic_ns() - began;
            if (streams.err_is_terminal && elapsed > kProgressAfterNs && !all_done(s.queue))
                draw_progress(s.reporter, s.queue.done, s.queue.total, s.queue.bytes_done, s.queue.bytes_total,
                              elapsed);
        }
        sys_unlock(s.lock);
    }
    for (Worker& w : workers) {
        sys_join_thread(w.thread);
        free_log_storage(w.storage);
    }
    clear_progress(s.reporter);
    say_summary(s.reporter, tally);
    sys_free_condition(s.woken);
    sys_free_lock(s.lock);
    return tally.failed > 0 ? 1 : 0;
}

}  // namespace

int run_batch(const CommandLine& line, const BatchStreams& streams) {
    PersonStream err_person = person_stream(streams.err_fd);
    PersonStream out_person = person_stream(streams.out_fd);
    LogWriter errors = make_log_writer(say_sink(&err_person), error_block, sizeof error_block);
    Reporter reporter{&errors, line.form, false, 0};
    const auto room = static_cast<std::size_t>(line.count > 0 ? line.count : 1);
    std::vector<char*> letters(room), paths(room);
    BatchOptions options;
    // The conversion's letters, read once a run.
    Settings settings;
    OptionFindings findings;
    const UsageProblem problem = parse_batch_options(line, options, letters.data(), paths.data());
    int status = 1;
    if (problem.error != UsageError::none) {
        begin_own_line(reporter);
        write_usage_problem(errors, problem);
        flush_writer(errors);
        status = 2;
    } else {
        switch (options.mode) {
            case BatchMode::help:
            case BatchMode::version: {
                LogWriter answer = make_log_writer(say_sink(&out_person), answer_block, sizeof answer_block);
                if (options.mode == BatchMode::help) {
                    write_batch_help(answer, line.form);
                } else {
                    write_text(answer, kBatchVersion);
                }
                status = 0;
                if (!finish_writer(answer)) {
                    begin_own_line(reporter);
                    write_text(errors, "write error: ");
                    write_text(errors, std::strerror(answer.write_error));
                    end_line(reporter);
                    status = 1;
                }
                break;
            }
            case BatchMode::convert:
                if (!read_letters(options, line.form, settings, findings, reporter)) break;
                say_letter_hints(options, line.form, findings, reporter);
                status = convert_all(options, settings, streams, reporter);
                break;
            case BatchMode::check:
            case BatchMode::list:
            case BatchMode::json:
            case BatchMode::mbox:
                if (!read_letters(options, line.form, settings, findings, reporter)) break;
                status = read_back(options, settings, streams, reporter);
                break;
        }
    }
    // Dropped onto the program, the window would close before it is read.
    if (streams.console_is_own) {
        begin_own_line(reporter);
        write_text(errors, "press a key to close this window");
        end_line(reporter);
        sys_wait_for_key();
    }
    return status;
}

}  // namespace talvern
