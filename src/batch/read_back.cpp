// The reading modes: each input opened, read back (a log converted on the
// way), its problems named with it.
#include "batch/read_back.h"

#include <cerrno>
#include <cstring>

#include "batch/same_file.h"
#include "run/hints.h"
#include "run/log_signs.h"
#include "run/options.h"
#include "export/reading.h"
#include "io/std_streams.h"
#include "sys/files.h"
#include "walk/log_names.h"
#include "walk/walk.h"

namespace talvern {

namespace {

long read_ahead(void* context, std::uint8_t* into, std::size_t capacity) {
    ReadAhead& a = *static_cast<ReadAhead*>(context);
    if (a.first < 0) {
        const long failed = a.first;
        a.first = 0;
        return failed;
    }
    const auto first = static_cast<std::size_t>(a.first);
    if (a.given == first) return a.below.read(a.below.context, into, capacity);
    const std::size_t n = first - a.given < capacity ? first - a.given : capacity;
    std::memcpy(into, a.block + a.given, n);
    a.given += n;
    return static_cast<long>(n);
}

void say_tagged_utf8(Reporter& reporter, const char* name) {
    begin_line(reporter, name);
    write_text(*reporter.errors, tagged_utf8_hint(sys_commands()));
    end_line(reporter);
}

void say(Reporter& reporter, const char* name, const char* what, int error) {
    begin_line(reporter, name);
    write_failure(*reporter.errors, what, error);
    end_line(reporter);
}

// What reading the walked inputs one after another shares.
struct Reading {
    const BatchOptions* options;
    const Settings* settings;
    const BatchStreams* streams;
    Reporter* reporter;
    LogWriter* out;
    ReadBackStorage* storage;
    int status;
};

// Reads one input from `fd` (closed here unless it is standard input).
void read_one(Reading& r, const char* name, int fd, bool standard) {
    Reporter& reporter = *r.reporter;
    ReadBackStorage& storage = *r.storage;
    StandardInput& input = storage.input;
    std::uint8_t* first_block = storage.first_block;
    set_standard_input(input, fd);
    // A regular file is read in parts, at the same time.
    FileSource file{};
    const bool regular = input_file(&input, file);
    const bool tagged = r.options->tagged || is_tagged_file_name(name);
    // The first block: from the file where it is one, else read ahead of
    // the stream and given to it again.
    ByteSource source = input_source(&input);
    long first = 0;
    if (regular) {
        first = file.read_at(file.context, first_block, sizeof storage.first_block, file.start);
    } else {
        ReadAhead& ahead = storage.ahead;
        ahead = ReadAhead{source, source.read(source.context, first_block, sizeof storage.first_block), 0, first_block};
        first = ahead.first;
        source = ByteSource{read_ahead, &ahead};
    }
    const long long size = regular ? file.end - file.start : -1;
    LogSigns signs = signs_of_first_block(first_block, first > 0 ? static_cast<std::size_t>(first) : 0, size);
    // A tagged file is named only when it was re-encoded to UTF-8.
    if (tagged) signs = LogSigns{signs.sign == InputSign::utf8 ? InputSign::utf8 : InputSign::none, {}, -1, false};
    if (warning_of(signs) != LogWarning::none) {
        if (tagged) {
            say_tagged_utf8(reporter, name);
        } else {
            say_log_warning(reporter, name, signs);
        }
        if (r.options->strict) {
            say(reporter, name, "--strict: failed for its warning; none of its messages is read", 0);
            r.status = 1;
            if (!standard) sys_close(fd);
            return;
        }
    }
    const ReadingInput reading{name, source, tagged, regular ? &file : nullptr};
    const ReadingResult result = read_input(storage.work, reading, *r.settings);
    if (regular) leave_input_at_end(input);
    const InputCheck check = input_check(&input);
    const InputVerdict verdict = check.verdict ? check.verdict(check.context) : InputVerdict{InputChange::none, 0, -1};
    const InputChange change = verdict.change;
    if (!standard) sys_close(fd);
    if (result.read_error) {
        say(reporter, name, "read error", result.read_error);
        r.status = 1;
    } else if (change != InputChange::none) {
        // What was read is no one state of the file.
        say(reporter, name,
            change == InputChange::cut ? "the file was cut shorter while it was read: read it again"
                                       : "the file was rewritten while it was read: read it again",
            0);
        r.status = 1;
    } else if (verdict.grown_from >= 0 && !tagged) {
        LogSigns grown;
        grown.grown_from = verdict.grown_from;
        say_log_warning(reporter, name, grown);
        if (r.options->strict) r.status = 1;
    }
    if (result.broken) {
        r.status = 1;
        if (storage.work.mode != ReadingMode::check) {
            begin_line(reporter, name);
            write_number(*reporter.errors, result.broken);
            write_text(*reporter.errors, result.broken == 1 ? " broken frame" : " broken frames");
            write_text(*reporter.errors, ": its messages are read as far as they hold (talvern-batch --check names them)");
            end_line(reporter);
        }
    }
}

// An input the walk found: a tagged file or a log, read where it is.
void read_walked(void* context, const WalkedLog& walked) {
    Reading& r = *static_cast<Reading*>(context);
    if (write_failed(*r.out)) return;
    int fd = r.streams->in_fd;
    if (!walked.standard_input) {
        const long opened = walked.system_file ? sys_open_for_reading(walked.log)
                                               : sys_open_for_reading_at(walked.folder->dir, walked.name, walked.follow_link);
        if (opened < 0) {
            say(*r.reporter, walked.log, "cannot be read", static_cast<int>(-opened));
            r.status = 1;
            return;
        }
        fd = static_cast<int>(opened);
    }
    read_one(r, walked.log, fd, walked.standard_input);
}

void walk_problem(void* context, const char* path, WalkProblem kind, const char* what, long error) {
    Reading& r = *static_cast<Reading*>(context);
    say(*r.reporter, path, what, static_cast<int>(-error));
    if (kind == WalkProblem::failed || (kind == WalkProblem::archive && r.options->strict)) r.status = 1;
}

void no_collision(void*, const char*, const char*, const char*) {}

}  // namespace

int read_back(const BatchOptions& options, const Settings& settings, const BatchStreams& streams, Reporter& reporter,
              ReadBackStorage& storage) {
    ReadingWork& work = storage.work;
    PersonStream& list_stream = storage.list_stream;
    if (output_is_a_path(options, streams.in_fd, streams.out_fd, reporter)) return 1;
    const ReadingMode mode = options.reading;
    int out_fd = streams.out_fd;
    // The list is for a person: on a Windows console as characters, in any
    // code page. The other modes' bytes are for programs, as they are.
    list_stream = person_stream(out_fd);
    const ByteSink sink = mode == ReadingMode::list ? say_sink(&list_stream) : descriptor_sink(&out_fd);
    LogWriter out = make_log_writer(sink, storage.output_block, sizeof storage.output_block);
    // As grep's: the lines of several inputs, or of a folder's, begin with
    // their input's name.
    bool several = options.path_count > 1;
    for (int i = 0; i < options.path_count && !several; ++i) {
        PathFacts facts{};
        several = std::strcmp(options.paths[i], "-") != 0 && sys_path_facts(options.paths[i], facts) == 0 &&
                  facts.kind == PathKind::folder;
    }
    // Folders walked as the conversion walks them, in the same order.
    Reading reading{&options, &settings, &streams, &reporter, &out, &storage, 0};
    if (start_reading(work, mode, out, streams.processors, reporter.form, several)) {
        walk_paths(nullptr, options.paths, options.path_count,
                   WalkVisitor{&reading, read_walked, walk_problem, no_collision, true, true});
    } else {
        begin_own_line(reporter);
        write_text(*reporter.errors, "no memory for reading");
        end_line(reporter);
        reading.status = 1;
    }
    int status = reading.status;
    finish_reading(work);
    if (!finish_writer(out)) {
        begin_own_line(reporter);
        write_failure(*reporter.errors, "write error", out.write_error);
        end_line(reporter);
        status = 1;
    }
    flush_writer(*reporter.errors);
    return status;
}

}  // namespace talvern
