// One run of the program: options, -V / -H, the conversion, its one diagnostic.
#include "cli/program.h"

#include <cstring>

#include "convert/conversion.h"
#include "cli/options.h"

namespace talvern {

namespace {

void report(LogWriter& errors, const char* what, int error) {
    write_text(errors, "TALVERN: ");
    write_text(errors, what);
    write_text(errors, ": ");
    write_text(errors, std::strerror(error));
    write_byte(errors, '\n');
}

}  // namespace

int run_program(const CommandLine& line, LogReader& input, LogWriter& output,
                LogWriter& errors, const InParts* parts, bool input_is_output) {
    Settings settings;
    char bad_letter = 0;
    switch (parse_options(settings, line, bad_letter)) {
        case OptionsOutcome::show_version:
            write_text(errors, kVersionBanner);
            flush_writer(errors);
            return 0;
        case OptionsOutcome::show_usage:
            write_text(errors, kUsageLine);
            flush_writer(errors);
            return 0;
        case OptionsOutcome::show_help:
            write_text(errors, kUsageLine);
            write_text(errors, kOptionsHelp);
            flush_writer(errors);
            return 0;
        case OptionsOutcome::bad_text:
            write_text(errors, "TALVERN: option -");
            write_byte(errors, static_cast<std::uint8_t>(bad_letter));
            write_text(errors, ": a character has no Shift-JIS form\n");
            flush_writer(errors);
            return 1;
        case OptionsOutcome::convert:
            break;
    }
    // Writing the log over itself, ahead of the reading or behind it, would
    // destroy it or grow it without end.
    if (input_is_output) {
        write_text(errors, "TALVERN: input file is output file\n");
        flush_writer(errors);
        return 1;
    }
    if (parts) {
        convert_in_parts(settings, *parts, input, output);
    } else {
        convert_log(settings, input, output);
    }
    // One line for the run: the read error where the input failed first.
    if (input.read_error) {
        report(errors, "read error", input.read_error);
    } else if (output.write_error) {
        report(errors, "write error", output.write_error);
    }
    flush_writer(errors);
    return input.read_error || output.write_error ? 1 : 0;
}

}  // namespace talvern
