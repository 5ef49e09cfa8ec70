// Reading the command line into Settings; the -V and -H texts.
#include "cli/options.h"

namespace talvern {

const char kVersionBanner[] = "TALVERN v4.1\n";
const char kUsageLine[] = "Usage: TALVERN [< INFILE] [> OUTFILE]\n";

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

void append(const char** list, int& count, const char* text) {
    if (count < kMaxOptionList) list[count++] = text;
}

}  // namespace

OptionsOutcome parse_options(Settings& settings, int count, const char* const* arguments) {
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        if (argument[0] != '-') continue;
        char letter = argument[1];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        const char* value = letter ? argument + 2 : argument + 1;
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
                append(settings.extra_keywords, settings.extra_keyword_count, value);
                break;
            case 'F':
                settings.f_text = value;
                break;
            case 'D':
                append(settings.disabled_categories, settings.disabled_category_count, value);
                break;
            default:
                break;
        }
    }
    return OptionsOutcome::convert;
}

}  // namespace talvern
