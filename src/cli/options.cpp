// Reading the command line into Settings; the -V and -H texts.
#include "cli/options.h"

#include <cstring>

namespace talvern {

const char kVersionBanner[] = "TALVERN v4.1\n";
const char kUsageLine[] = "Usage: TALVERN [< INFILE] [> OUTFILE]\n";
const char kOptionsHelp[] =
    "  -V        print the version on standard error and exit\n"
    "  -H        print the usage line on standard error and exit\n"
    "  -Wn       width for the #W line of every message (default 80; 1 to 32767)\n"
    "  -Ttext    use text as the #T title line of every message\n"
    "  -Ftext    add the line #Ftext to every message\n"
    "  -Ktext    add the line #Ktext to every message, after its own keyword lines (up to 28)\n"
    "  -Dword    leave out the keyword lines of one category, named by its word (up to 28)\n"
    "  --help    print this help; --version prints the version\n"
    "Option letters may be given in either case. The manual: man talvern\n";

namespace {

// -W's number: blanks and tabs, an optional sign, decimal digits. Answers 0
// (ignored) for anything outside 1..32767 rather than wrapping it.
int read_width(const char* value) {
    const char* p = value;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (number <= 32767) number = number * 10 + (*p - '0');
    }
    if (negative || number < 1 || number > 32767) return 0;
    return static_cast<int>(number);
}

// A list keeps its first kMaxOptionList texts; the rest are never read.
bool has_room(int count) { return count < kMaxOptionList; }

}  // namespace

OptionsOutcome parse_options(Settings& settings, const CommandLine& line, char& bad_letter) {
    for (int i = 0; i < line.count; ++i) {
        char* argument = line.arguments[i];
        if (argument[0] != '-') continue;
        // The two long forms, as GNU programs have them; any other "--" is
        // an unknown letter.
        if (std::strcmp(argument, "--help") == 0) return OptionsOutcome::show_help;
        if (std::strcmp(argument, "--version") == 0) return OptionsOutcome::show_version;
        char letter = argument[1];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        char* value = letter ? argument + 2 : argument + 1;
        // Every text that is read is in Shift-JIS from here on, also one
        // that a later -T or -F replaces.
        const bool is_text = letter == 'T' || letter == 'F' || (letter == 'K' && has_room(settings.extra_keyword_count)) ||
                             (letter == 'D' && has_room(settings.disabled_category_count));
        if (is_text && !to_shift_jis(value, line.form)) {
            bad_letter = argument[1];
            return OptionsOutcome::bad_text;
        }
        switch (letter) {
            case 'V':
                return OptionsOutcome::show_version;
            case 'H':
                return OptionsOutcome::show_usage;
            case 'W':
                if (const int width = read_width(value)) settings.width = static_cast<std::int16_t>(width);
                break;
            case 'T':
                settings.fixed_title = value;
                break;
            case 'K':
                if (has_room(settings.extra_keyword_count)) settings.extra_keywords[settings.extra_keyword_count++] = value;
                break;
            case 'F':
                settings.f_text = value;
                break;
            case 'D':
                if (has_room(settings.disabled_category_count))
                    settings.disabled_categories[settings.disabled_category_count++] = value;
                break;
            default:
                break;
        }
    }
    return OptionsOutcome::convert;
}

}  // namespace talvern
