// One run of the program: options, -V / -H, the hints, the conversion, its
// one diagnostic.
#include "cli/program.h"

#include <cstring>

#include "cli/help.h"
#include "run/first_block.h"
#include "run/hints.h"
#include "run/options.h"

namespace talvern {

namespace {

void report(LogWriter& errors, const char* what, int error) {
    write_text(errors, "TALVERN: ");
    write_failure(errors, what, error);
    write_byte(errors, '\n');
}

// The input hint, before the first byte of the output.
void hint_at_sign(void* errors, InputSign sign) { write_input_hint(*static_cast<LogWriter*>(errors), sign); }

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
    write_text(errors, "TALVERN: the log ");
    write_change_words(errors, verdict);
    write_byte(errors, '\n');
}

}  // namespace

RunResult run_program(const CommandLine& line, const ConversionInput& input, const ConversionOutput& output,
                      const RunProcessors& processors, ConversionStorage& storage, LogWriter& errors,
                      LogWriter* answers, bool input_is_output, const Terminals& terminals) {
    Settings settings;
    char bad_letter = 0;
    OptionFindings findings;
    const OptionsOutcome outcome = parse_options(settings, line, bad_letter, &findings);
    LogWriter* answer = answers;
    switch (outcome) {
        case OptionsOutcome::show_version:
            write_text(errors, kVersionBanner);
            flush_writer(errors);
            return RunResult{0, 0};
        case OptionsOutcome::show_usage:
            write_text(errors, kUsageLine);
            flush_writer(errors);
            return RunResult{0, 0};
        case OptionsOutcome::show_long_version:
            write_text(*answer, kVersionBanner);
            return RunResult{answered(*answer, errors), 0};
        case OptionsOutcome::show_help:
            write_help(*answer, line.form);
            return RunResult{answered(*answer, errors), 0};
        case OptionsOutcome::bad_text:
            write_text(errors, "TALVERN: ");
            write_no_shift_jis_form(errors, bad_letter);
            write_byte(errors, '\n');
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
    write_command_line_hints(errors, line, findings, terminals);
    const ConversionReport done = run_conversion(settings, input, output, processors, storage, SignWatch{hint_at_sign, &errors});
    write_output_terminal_hint(errors, terminals);
    // One line for the run: the first failure, the read error where the
    // input failed first.
    if (done.read_error) {
        report(errors, "read error", done.read_error);
    } else if (done.write_error) {
        report(errors, "write error", done.write_error);
    } else if (done.change.change != InputChange::none) {
        report_change(errors, done.change);
    }
    flush_writer(errors);
    return RunResult{converted_whole(done) ? 0 : 1, done.frames, done.read_in_parts};
}

}  // namespace talvern
