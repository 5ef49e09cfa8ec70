// The reading modes: each input opened, read back (a log converted on the
// way), its problems named with it.
#include "batch/read_back.h"

#include <cerrno>
#include <cstring>

#include "batch/same_file.h"
#include "run/options.h"
#include "export/reading.h"
#include "io/std_streams.h"
#include "sys/files.h"
#include "walk/log_names.h"

namespace talvern {

namespace {

// The work of a run and its output's buffer: large, so not on a stack.
ReadingWork work;
std::uint8_t output_block[64 * 1024];
StandardInput input;
PersonStream list_stream;

ReadingMode reading_mode(BatchMode mode) {
    switch (mode) {
    case BatchMode::list:
        return ReadingMode::list;
    case BatchMode::json:
        return ReadingMode::json;
    case BatchMode::mbox:
        return ReadingMode::mbox;
    default:
        return ReadingMode::check;
    }
}

void say(Reporter& reporter, const char* name, const char* what, int error) {
    begin_line(reporter, name);
    write_text(*reporter.errors, what);
    if (error) {
        write_text(*reporter.errors, ": ");
        write_text(*reporter.errors, std::strerror(error));
    }
    end_line(reporter);
}

}  // namespace

int read_back(const BatchOptions& options, const Settings& settings, const BatchStreams& streams, Reporter& reporter) {
    if (output_is_a_path(options, streams.in_fd, streams.out_fd, reporter)) return 1;
    const ReadingMode mode = reading_mode(options.mode);
    int out_fd = streams.out_fd;
    // The list is for a person: on a Windows console as characters, in any
    // code page. The other modes' bytes are for programs, as they are.
    list_stream = person_stream(out_fd);
    const ByteSink sink = mode == ReadingMode::list ? say_sink(&list_stream) : descriptor_sink(&out_fd);
    LogWriter out = make_log_writer(sink, output_block, sizeof output_block);
    start_reading(work, mode, out, streams.processors, reporter.form);
    int status = 0;
    for (int i = 0; i < options.path_count && !write_failed(out); ++i) {
        const char* name = options.paths[i];
        const bool standard = std::strcmp(name, "-") == 0;
        int fd = streams.in_fd;
        if (!standard) {
            PathFacts facts{};
            const long looked = sys_path_facts(name, facts);
            if (looked < 0 || facts.kind == PathKind::missing) {
                say(reporter, name, "cannot be read", looked < 0 ? static_cast<int>(-looked) : ENOENT);
                status = 1;
                continue;
            }
            if (facts.kind == PathKind::folder) {
                say(reporter, name, "is a folder: the reading modes read files (its .tag files, or its logs)", 0);
                status = 1;
                continue;
            }
            const long opened = sys_open_for_reading(name);
            if (opened < 0) {
                say(reporter, name, "cannot be read", static_cast<int>(-opened));
                status = 1;
                continue;
            }
            fd = static_cast<int>(opened);
        }
        set_standard_input(input, fd);
        // A regular file is read in parts, at the same time.
        FileSource file{};
        const bool regular = input_file(&input, file);
        const ReadingInput reading{name, input_source(&input), options.tagged || is_tagged_name(name), regular ? &file : nullptr};
        const ReadingResult result = read_input(work, reading, settings);
        if (regular) leave_input_at_end(input);
        const InputCheck check = input_check(&input);
        const InputChange change = check.verdict ? check.verdict(check.context).change : InputChange::none;
        if (!standard) sys_close(fd);
        if (result.read_error) {
            say(reporter, name, "read error", result.read_error);
            status = 1;
        } else if (change != InputChange::none) {
            // What was read is no one state of the file.
            say(reporter, name,
                change == InputChange::cut ? "the file was cut shorter while it was read: read it again"
                                           : "the file was rewritten while it was read: read it again",
                0);
            status = 1;
        }
        if (result.broken) {
            status = 1;
            if (mode != ReadingMode::check) {
                begin_line(reporter, name);
                write_number(*reporter.errors, result.broken);
                write_text(*reporter.errors, result.broken == 1 ? " broken frame" : " broken frames");
                write_text(*reporter.errors, ": its messages are read as far as they hold (talvern-batch --check names them)");
                end_line(reporter);
            }
        }
    }
    finish_reading(work);
    if (!finish_writer(out)) {
        begin_own_line(reporter);
        write_text(*reporter.errors, "write error: ");
        write_text(*reporter.errors, std::strerror(out.write_error));
        end_line(reporter);
        status = 1;
    }
    flush_writer(*reporter.errors);
    return status;
}

}  // namespace talvern
