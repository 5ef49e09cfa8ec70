// talvern-batch's options: one table, read by the parser, the usage
// line and --help alike.
#include "batch/options.h"

#include <cstring>


// Where the manual is, as the build installs it: set by the build.
#ifndef TALVERN_BATCH_MANUAL_PLACE
#error "TALVERN_BATCH_MANUAL_PLACE: where the manual is installed, set by the build"
#endif

namespace talvern {

const char kBatchVersion[] = "talvern-batch v4.1\n";

namespace {

// A long option: a flag, a value after "=", or a mode of its own, which
// either answers at once (--help) or works on the PATHs.
struct LongOption {
    const char* name;
    bool BatchOptions::*flag;          // set by the option, or null
    const char* BatchOptions::*value;  // set to the text after "=", or null
    BatchMode mode;                    // the mode it chooses (convert: none)
    ReadingMode reading;               // the reading mode, where `mode` is read
    bool answers_at_once;              // the rest of the command line is not read
    const char* help;
};

constexpr LongOption kLongOptions[] = {
    {"--output-dir", nullptr, &BatchOptions::output_dir, BatchMode::convert, ReadingMode::check, false,
     "=DIR  write the outputs under DIR, at each log's place below the folder given"},
    {"--update", &BatchOptions::update, nullptr, BatchMode::convert, ReadingMode::check, false,
     "      keep the outputs that are newer than their logs"},
    {"--strict", &BatchOptions::strict, nullptr, BatchMode::convert, ReadingMode::check, false,
     "      a log with a warning, or without a message, fails and gets no output"},
    {"--verbose", &BatchOptions::verbose, nullptr, BatchMode::convert, ReadingMode::check, false,
     "     a line for each log, with its messages"},
    {"--check", nullptr, nullptr, BatchMode::read, ReadingMode::check, false,
     "       read back: each input's messages and every broken frame, by line"},
    {"--list", nullptr, nullptr, BatchMode::read, ReadingMode::list, false,
     "        read back: a line for each message (date, time, forum, room, number, handle, title)"},
    {"--json", nullptr, nullptr, BatchMode::read, ReadingMode::json, false, "        read back: JSON Lines, an object for each message"},
    {"--mbox", nullptr, nullptr, BatchMode::read, ReadingMode::mbox, false, "        read back: one mbox file of all messages"},
    {"--tagged", &BatchOptions::tagged, nullptr, BatchMode::convert, ReadingMode::check, false,
     "      the inputs of --check, --list, --json and --mbox are tagged files, whatever their names"},
    {"--help", nullptr, nullptr, BatchMode::help, ReadingMode::check, true, "        print this help and exit"},
    {"--version", nullptr, nullptr, BatchMode::version, ReadingMode::check, true, "     print the version and exit"},
};

// How the command is typed.
constexpr char kUsage[] = "talvern-batch [OPTION]... PATH...";

// Answers the option `argument` names (up to a "="), or null.
const LongOption* long_option(const char* argument, const char*& value) {
    const char* equals = std::strchr(argument, '=');
    const std::size_t length = equals ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
    value = equals ? equals + 1 : nullptr;
    for (const LongOption& option : kLongOptions) {
        if (std::strlen(option.name) == length && std::strncmp(option.name, argument, length) == 0) return &option;
    }
    return nullptr;
}

void write_option_names(LogWriter& writer) {
    write_text(writer, kConversionLetterList.text);
    write_text(writer, " as talvern reads them (-W72)");
    for (const LongOption& option : kLongOptions) {
        write_text(writer, ", ");
        write_text(writer, option.name);
        if (option.value) write_text(writer, "=DIR");
    }
}

}  // namespace

UsageProblem parse_batch_options(const CommandLine& line, BatchOptions& options, char** letters, char** paths) {
    options.letters = letters;
    options.paths = paths;
    bool only_paths = false;
    bool standard_input = false;
    for (int i = 0; i < line.count; ++i) {
        char* argument = line.arguments[i];
        if (only_paths || argument[0] != '-' || argument[1] == 0) {
            // A letter alone before it may have meant it as its value.
            if (!only_paths && i > 0 && options.letter_count > 0 && options.value_apart < 0 &&
                letters[options.letter_count - 1] == line.arguments[i - 1] && line.arguments[i - 1][2] == 0)
                options.value_apart = options.letter_count - 1;
            // A second conversion of it would find it read, or read it
            // beside the first.
            if (std::strcmp(argument, "-") == 0) {
                if (standard_input) return UsageProblem{UsageError::standard_input_twice, argument};
                standard_input = true;
            }
            paths[options.path_count++] = argument;
            continue;
        }
        if (argument[1] != '-') {
            if (!is_conversion_letter(argument[1])) return UsageProblem{UsageError::unknown_letter, argument};
            letters[options.letter_count++] = argument;
            continue;
        }
        if (argument[2] == 0) {
            only_paths = true;
            continue;
        }
        const char* value = nullptr;
        const LongOption* option = long_option(argument, value);
        if (!option) return UsageProblem{UsageError::unknown_option, argument};
        if (option->value) {
            if (!value || !*value) return UsageProblem{UsageError::needs_value, argument};
            options.*option->value = value;
            continue;
        }
        if (value) return UsageProblem{UsageError::takes_no_value, argument};
        if (option->flag) options.*option->flag = true;
        if (option->answers_at_once) {
            options.mode = option->mode;
            return UsageProblem{};  // as the filter answers --help
        }
        if (option->mode != BatchMode::convert) {
            // A reading mode: one a run.
            if (options.mode != BatchMode::convert && options.reading != option->reading)
                return UsageProblem{UsageError::two_modes, argument};
            options.mode = option->mode;
            options.reading = option->reading;
        }
    }
    if (options.path_count == 0) return UsageProblem{UsageError::no_path, nullptr};
    return UsageProblem{};
}

void write_usage_problem(LogWriter& writer, const UsageProblem& problem) {
    switch (problem.error) {
        case UsageError::none:
            return;
        case UsageError::unknown_option:
        case UsageError::unknown_letter:
            write_text(writer, "unknown option ");
            write_text(writer, problem.argument);
            write_text(writer, ": the options are ");
            write_option_names(writer);
            break;
        case UsageError::needs_value:
            write_text(writer, problem.argument);
            write_text(writer, " needs its value after \"=\", as in --output-dir=TAGGED");
            break;
        case UsageError::takes_no_value:
            write_text(writer, problem.argument);
            write_text(writer, " takes no value: give it without \"=\"");
            break;
        case UsageError::two_modes:
            write_text(writer, problem.argument);
            write_text(writer, ": one of --check, --list, --json and --mbox a run (run talvern-batch again for another)");
            break;
        case UsageError::standard_input_twice:
            write_text(writer, "- is given twice: standard input can be read once; give - once");
            break;
        case UsageError::no_path:
            write_text(writer, "no log or folder given: ");
            write_text(writer, kUsage);
            write_text(writer, " (talvern-batch --help)");
            break;
    }
    write_byte(writer, '\n');
}

void write_batch_help(LogWriter& writer, TextForm form) {
    write_text(writer,
               "Usage: ");
    write_text(writer, kUsage);
    write_text(writer,
               "\n"
               "Converts capture logs (Shift-JIS) into tagged message files, as talvern does, each beside\n"
               "its log: LOG.TXT into LOG.TAG, log.txt into log.tag. A PATH is a log, or a folder whose\n"
               ".txt and .log files are converted, with those of its folders; - is standard input to\n"
               "standard output. Every problem is named with its log; one summary line at the end.\n"
               "       talvern-batch --check|--list|--json|--mbox [--tagged] [OPTION]... FILE...\n"
               "Reads the messages back out of tagged files (.tag in any case, or all with --tagged) and\n"
               "logs (converted on the way, nothing written to disk) to standard output, in UTF-8.\n"
               "The conversion's options, as talvern has them (the value right behind the letter):\n");
    write_conversion_letters_help(writer, form);
    for (const LongOption& option : kLongOptions) {
        write_text(writer, "  ");
        write_text(writer, option.name);
        write_text(writer, option.help);
        write_byte(writer, '\n');
    }
    write_text(writer,
               "  --        what follows is a PATH, also when it begins with -\n"
               "Exit status: 0 when every log was converted or kept, 1 when any failed, 2 for a usage error.\n"
               "The manual: " TALVERN_BATCH_MANUAL_PLACE "\n");
}

}  // namespace talvern
