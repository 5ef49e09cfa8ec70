// Reading the command line into Settings; the -V and -H texts.
#include "run/options.h"

#include <cstring>

#include "base/tagged_words.h"

namespace talvern {

const char kVersionBanner[] = "TALVERN v4.1\n";
const char kUsageLine[] = "Usage: TALVERN [< INFILE] [> OUTFILE]\n";

void write_category_words(LogWriter& writer, TextForm form) {
    char word[3 * 16 + 1];  // the longest is 10 bytes
    for (const char* category : kCategoryWords) {
        user_text_of_shift_jis(category, form, word);
        write_byte(writer, ' ');
        write_text(writer, word);
    }
}

void write_no_shift_jis_form(LogWriter& writer, char letter) {
    write_text(writer, "option -");
    write_byte(writer, static_cast<std::uint8_t>(letter));
    write_text(writer, ": a character has no Shift-JIS form");
}

void write_conversion_letters_help(LogWriter& writer, TextForm form) {
    for (const ConversionLetter& l : kConversionLetters) write_text(writer, l.help);
    write_text(writer, "           ");
    write_category_words(writer, form);
    write_byte(writer, '\n');
}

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

bool is_category_word(const char* text) {
    for (const char* word : kCategoryWords) {
        if (std::strcmp(text, word) == 0) return true;
    }
    return false;
}

bool has_high_byte(const char* text) {
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) return true;
    }
    return false;
}

void note(int& finding, int index) {
    if (finding < 0) finding = index;
}

// "/?", as Windows programs are asked for their help, and "-?".
bool asks_for_help(const char* argument) {
    return (argument[0] == '/' || argument[0] == '-') && argument[1] == '?' && argument[2] == 0;
}

}  // namespace

OptionsOutcome parse_options(Settings& settings, const CommandLine& line, char& bad_letter,
                             OptionFindings* findings) {
    OptionFindings ignored;
    OptionFindings& found = findings ? *findings : ignored;
    bool value_follows = false;  // the argument before was a letter alone, the value typed apart
    for (int i = 0; i < line.count; ++i) {
        char* argument = line.arguments[i];
        const bool apart = value_follows;
        value_follows = false;
        if (!apart && asks_for_help(argument)) {
            note(found.help_asked, i);
            continue;
        }
        if (argument[0] != '-') {
            if (!apart) note(found.file_name, i);
            continue;
        }
        // The two long forms, as GNU programs have them; any other "--" is
        // an unknown letter.
        if (std::strcmp(argument, "--help") == 0) return OptionsOutcome::show_help;
        if (std::strcmp(argument, "--version") == 0) return OptionsOutcome::show_long_version;
        char letter = argument[1];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        char* value = letter ? argument + 2 : argument + 1;
        if (is_conversion_letter(letter) && !*value && i + 1 < line.count && line.arguments[i + 1][0] != '-') {
            note(found.value_apart, i);
            value_follows = true;
        }
        const bool list_full = (letter == 'K' && !has_room(settings.extra_keyword_count)) ||
                               (letter == 'D' && !has_room(settings.disabled_category_count));
        if (list_full) note(found.full_list, i);
        // Every text that is read is in Shift-JIS from here on, also one
        // that a later -T or -F replaces.
        const bool is_text = (letter == 'T' || letter == 'F' || letter == 'K' || letter == 'D') && !list_full;
        if (is_text && line.form == TextForm::bytes && has_high_byte(value) && is_valid_utf8(value))
            note(found.bytes_text, i);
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
                if (const int width = read_width(value)) {
                    settings.width = static_cast<std::int16_t>(width);
                } else if (!value_follows) {
                    note(found.ignored_width, i);
                }
                break;
            case 'T':
                settings.fixed_title = value;
                break;
            case 'K':
                if (!list_full) settings.extra_keywords[settings.extra_keyword_count++] = value;
                break;
            case 'F':
                settings.f_text = value;
                break;
            case 'D':
                if (!list_full) {
                    settings.disabled_categories[settings.disabled_category_count++] = value;
                    if (!is_category_word(value) && !value_follows) note(found.unknown_category, i);
                }
                break;
            case 0:
                break;  // a lone "-"
            default:
                note(found.unknown_option, i);
                break;
        }
    }
    return OptionsOutcome::convert;
}

}  // namespace talvern
