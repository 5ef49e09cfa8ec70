// The run of talvern-batch: the command line, then the one mode it asks
// for; converting is the logs found, then converted a log a thread.
#include "batch/batch.h"

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "batch/jobs.h"
#include "io/shown_text.h"
#include "batch/one_log.h"
#include "batch/options.h"
#include "batch/queue.h"
#include "batch/read_back.h"
#include "batch/report.h"
#include "batch/same_file.h"
#include "run/hints.h"
#include "run/options.h"
#include "io/std_streams.h"
#include "sys/clock.h"
#include "sys/own_console.h"
#include "sys/files.h"
#include "walk/walk.h"
#include "sys/threads.h"

namespace talvern {

namespace {

std::uint8_t error_block[4096];
std::uint8_t answer_block[4096];

// The progress line comes once the work has taken this long.
constexpr long long kProgressAfterNs = 500000000LL;
constexpr long kProgressEveryMs = 200;

// What the walk and the converting threads share; `lock` is held around
// every use of `pending`, `idle`, `queue`, `tally` and `reporter`. The
// walk's thread adds to `pending` and `queue.total`; the converting
// threads take from `pending` and count `idle`.
struct Shared {
    BatchRun* run;
    int usable;
    SysLock lock;
    SysCondition woken;  // a log is taken or done: wakes the walk's thread
    SysCondition work;   // a log is found or the walk has ended: wakes a converting thread
    std::deque<Job> pending;
    std::size_t room;    // the most logs found ahead of the threads
    int idle;            // converting threads asleep on `work`
    LogQueue queue;
    Tally tally;
    Reporter reporter;
    bool err_is_terminal;
    long long began;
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
    const char* log = job.log.c_str();
    if (outcome.same_file) say_line(r, log, "input file is output file", 0, nullptr);
    if (outcome.ran)
        say_conversion_report(r, log, outcome.report,
                              job.standard_input || job.system_file ? nullptr : output_left(outcome));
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
            write_shown_name(*r.errors, job.output.c_str(), r.form);
            write_text(*r.errors, ", newer than the log");
        } else {
            write_number(*r.errors, outcome.messages);
            write_text(*r.errors, outcome.messages == 1 ? " message, into " : " messages, into ");
            write_shown_name(*r.errors, job.standard_input || job.system_file ? "standard output" : job.output.c_str(),
                             r.form);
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

// Converts one log taken from `pending` (the lock held; held again on the
// answer).
void convert_taken(Shared& s, LogStorage& storage, Job& job) {
    start_next(s.queue);
    const int processors = processors_for_started(s.queue, s.usable);
    sys_wake_one(s.woken);  // room for another log found
    sys_unlock(s.lock);
    const LogOutcome outcome = convert_one(job, *s.run, storage, processors);
    release_job(job);
    sys_lock(s.lock);
    finish_one(s.queue, job.size);
    say_outcome(s, job, outcome);
    sys_wake_one(s.woken);  // the walk's thread draws the progress
}

void* convert_logs(void* context) {
    Worker& w = *static_cast<Worker*>(context);
    Shared& s = *w.shared;
    sys_lock(s.lock);
    for (;;) {
        while (s.pending.empty() && !s.queue.complete) {
            ++s.idle;
            sys_sleep(s.work, s.lock);
            --s.idle;
        }
        if (s.pending.empty()) {
            sys_wake_one(s.work);  // the next thread asleep ends too
            break;
        }
        Job job = std::move(s.pending.front());
        s.pending.pop_front();
        convert_taken(s, *w.storage, job);
    }
    sys_unlock(s.lock);
    return nullptr;
}

void draw_progress_now(Shared& s) {
    const long long elapsed = sys_monotonic_ns() - s.began;
    if (s.err_is_terminal && elapsed > kProgressAfterNs && !all_done(s.queue))
        draw_progress(s.reporter, s.queue.done, s.queue.total, s.queue.bytes_done, s.queue.bytes_total, elapsed);
}

// The walk's side: the converting threads, started as logs are found (the
// first before the walk), one more whenever none is free for a log.
struct Converting {
    Shared* shared;
    std::vector<Worker>* workers;
    int made;        // storages made: workers[0, made)
    int started;     // threads started
    bool no_thread;  // the first could not start: the logs are converted on the walk's thread
};

void walked_log(void* context, const WalkedLog& walked) {
    Converting& c = *static_cast<Converting*>(context);
    Shared& s = *c.shared;
    sys_lock(s.lock);
    ++s.tally.logs;
    s.tally.bytes += walked.facts.size;
    if (walked.collides) {
        ++s.tally.failed;
        sys_unlock(s.lock);
        return;
    }
    if (c.made == 0) {
        ++s.tally.failed;
        sys_unlock(s.lock);
        return;
    }
    Job job;
    take_walked(walked, job);
    add_found(s.queue, job.size);
    if (c.no_thread) {
        convert_taken(s, *(*c.workers)[0].storage, job);
        sys_unlock(s.lock);
        return;
    }
    while (s.pending.size() >= s.room) {
        sys_sleep_at_most(s.woken, s.lock, kProgressEveryMs);
        draw_progress_now(s);
    }
    s.pending.push_back(std::move(job));
    const bool start = s.idle == 0 && c.made < static_cast<int>(c.workers->size());
    if (!start) sys_wake_one(s.work);
    draw_progress_now(s);
    sys_unlock(s.lock);
    if (!start) return;
    // Another thread, none being free for the log, while memory and the
    // system allow one.
    Worker& w = (*c.workers)[static_cast<std::size_t>(c.made)];
    w.shared = &s;
    w.storage = make_log_storage();
    if (w.storage && sys_start_thread(w.thread, convert_logs, &w, kThreadStackBytes) == 0) {
        ++c.made;
        ++c.started;
        return;
    }
    free_log_storage(w.storage);
    w.storage = nullptr;
    c.workers->resize(static_cast<std::size_t>(c.made));  // no more
}

void walk_problem(void* context, const char* path, WalkProblem kind, const char* what, long error) {
    Shared& s = *static_cast<Converting*>(context)->shared;
    sys_lock(s.lock);
    begin_line(s.reporter, path);
    write_text(*s.reporter.errors, what);
    if (error) {
        write_text(*s.reporter.errors, ": ");
        write_text(*s.reporter.errors, std::strerror(static_cast<int>(-error)));
    }
    end_line(s.reporter);
    if (kind == WalkProblem::failed) {
        ++s.tally.logs;
        ++s.tally.failed;
    } else {
        ++s.tally.passed_over;
    }
    sys_unlock(s.lock);
}

void walk_collision(void* context, const char* log, const char* output, const char* other) {
    Shared& s = *static_cast<Converting*>(context)->shared;
    sys_lock(s.lock);
    Reporter& r = s.reporter;
    begin_line(r, log);
    write_text(*r.errors, "gives the same output, ");
    write_shown_name(*r.errors, output, r.form);
    write_text(*r.errors, ", as ");
    write_shown_name(*r.errors, other, r.form);
    write_text(*r.errors, ": neither is written");
    end_line(r);
    sys_unlock(s.lock);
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
    if (output_is_a_log(options, streams.in_fd, streams.out_fd, reporter)) return 1;
    Shared s;
    BatchRun run{&options, &settings, sys_process_id(), {0}, streams.in_fd, streams.out_fd, streams.free_processors};
    s.run = &run;
    s.usable = streams.processors;
    s.reporter = reporter;
    s.idle = 0;
    s.err_is_terminal = streams.err_is_terminal;
    s.began = sys_monotonic_ns();
    const int threads = streams.processors > 0 ? streams.processors : 1;
    s.room = static_cast<std::size_t>(threads) * 4 + 16;
    s.queue = make_log_queue(threads);
    sys_make_lock(s.lock);
    sys_make_condition(s.woken);
    sys_make_condition(s.work);
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    Converting converting{&s, &workers, 0, 0, false};
    // The first storage is made before the walk: without it nothing converts.
    workers[0].shared = &s;
    workers[0].storage = make_log_storage();
    if (workers[0].storage) {
        converting.made = 1;
        if (sys_start_thread(workers[0].thread, convert_logs, &workers[0], kThreadStackBytes) == 0) {
            converting.started = 1;
        } else {
            converting.no_thread = true;
        }
    } else {
        begin_own_line(s.reporter);
        write_text(*s.reporter.errors, "no memory for converting");
        end_line(s.reporter);
    }
    walk_paths(options.output_dir, options.paths, options.path_count,
               WalkVisitor{&converting, walked_log, walk_problem, walk_collision, false, nullptr});
    sys_lock(s.lock);
    found_all(s.queue);
    sys_wake_one(s.work);
    while (!all_done(s.queue) && converting.started > 0) {
        sys_sleep_at_most(s.woken, s.lock, kProgressEveryMs);
        draw_progress_now(s);
    }
    sys_unlock(s.lock);
    for (Worker& w : workers) {
        sys_join_thread(w.thread);
        free_log_storage(w.storage);
    }
    clear_progress(s.reporter);
    say_summary(s.reporter, s.tally);
    sys_free_condition(s.work);
    sys_free_condition(s.woken);
    sys_free_lock(s.lock);
    return s.tally.failed > 0 ? 1 : 0;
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
