// One run of the program: options, -V / -H, the hints, the conversion, its
// one diagnostic.
#include "cli/program.h"

#include <cstring>

#include "run/first_block.h"
#include "cli/help.h"
#include "run/hints.h"
#include "run/options.h"
#include "convert/conversion.h"
#include "io/first_block_watch.h"

namespace talvern {

namespace {

void report(LogWriter& errors, const char* what, int error) {
    write_text(errors, "TALVERN: ");
    write_text(errors, what);
    write_text(errors, ": ");
    write_text(errors, std::strerror(error));
    write_byte(errors, '\n');
}

// The input hint for the log's first block, as the conversion reads it.
void hint_at_first_block(void* errors, const std::uint8_t* block, std::size_t n) {
    write_input_hint(*static_cast<LogWriter*>(errors), sign_of_first_block(block, n));
}

// The end of a run that answered on standard output: as a conversion's, a
// failed write is named and gives status 1.
int answered(LogWriter& output, LogWriter& errors) {
    finish_writer(output);
    if (!output.write_error) return 0;
    report(errors, "write error", output.write_error);
    flush_writer(errors);
    return 1;
}

// The line for a log that changed while it was read.
void report_change(LogWriter& errors, const InputVerdict& verdict) {
    write_text(errors, "TALVERN: the log changed while it was read: ");
    if (verdict.change == InputChange::rewritten) {
        write_text(errors, "rewritten\n");
        return;
    }
    write_text(errors, "cut to ");
    write_number(errors, verdict.size);
    write_text(errors, " bytes\n");
}

}  // namespace

RunResult run_program(const CommandLine& line, LogReader& input, LogWriter& output, LogWriter& errors,
                      const InParts* parts, bool input_is_output, const Terminals& terminals, InputCheck input_check,
                      LogWriter* answers, bool command_line_hints) {
    LogWriter& answer = answers ? *answers : output;
    Settings settings;
    char bad_letter = 0;
    OptionFindings findings;
    switch (parse_options(settings, line, bad_letter, &findings)) {
        case OptionsOutcome::show_version:
            write_text(errors, kVersionBanner);
            flush_writer(errors);
            return RunResult{0, 0};
        case OptionsOutcome::show_usage:
            write_text(errors, kUsageLine);
            flush_writer(errors);
            return RunResult{0, 0};
        case OptionsOutcome::show_long_version:
            write_text(answer, kVersionBanner);
            return RunResult{answered(answer, errors), 0};
        case OptionsOutcome::show_help:
            write_help(answer, line.form);
            return RunResult{answered(answer, errors), 0};
        case OptionsOutcome::bad_text:
            write_text(errors, "TALVERN: option -");
            write_byte(errors, static_cast<std::uint8_t>(bad_letter));
            write_text(errors, ": a character has no Shift-JIS form\n");
            flush_writer(errors);
            return RunResult{1, 0};
        case OptionsOutcome::convert:
            break;
    }
    // Writing the log over itself, ahead of the reading or behind it, would
    // destroy it or grow it without end.
    if (input_is_output) {
        write_text(errors, "TALVERN: input file is output file\n");
        flush_writer(errors);
        return RunResult{1, 0};
    }
    if (command_line_hints) write_command_line_hints(errors, line, findings, terminals);
    // The first block that the conversion reads is looked at on its way.
    FirstBlockWatch watch;
    watch.source = input.source;
    watch.first_block = hint_at_first_block;
    watch.context = &errors;
    input.source = watched_source(watch);
    long long frames = 0;
    if (parts) {
        InParts watched = *parts;
        watch.file = parts->file;
        watched.file = watched_file(watch);
        frames = convert_in_parts(settings, watched, input, output);
    } else {
        frames = convert_log(settings, input, output);
    }
    input.source = watch.source;
    write_output_terminal_hint(errors, terminals);
    // One line for the run: the first failure, the read error where the
    // input failed first. What the log became is known once it ended.
    InputVerdict verdict{InputChange::none, 0};
    if (!input.read_error && !output.write_error && input_check.verdict) verdict = input_check.verdict(input_check.context);
    if (input.read_error) {
        report(errors, "read error", input.read_error);
    } else if (output.write_error) {
        report(errors, "write error", output.write_error);
    } else if (verdict.change != InputChange::none) {
        report_change(errors, verdict);
    }
    flush_writer(errors);
    return RunResult{input.read_error || output.write_error || verdict.change != InputChange::none ? 1 : 0, frames};
}

}  // namespace talvern
