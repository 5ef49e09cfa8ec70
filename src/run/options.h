// The command line: what shapes the output, and -V / -H.
#pragma once

#include <cstdint>

#include "base/ascii.h"
#include "base/settings.h"
#include "io/log_writer.h"
#include "run/option_text.h"

namespace talvern {

// What the run does: convert, answer -V, -H, --version or --help, or stop
// at an option text.
enum class OptionsOutcome { convert, show_version, show_usage, show_long_version, show_help, bad_text };

// The arguments after the program's name, and the form their texts come in.
struct CommandLine {
    int count;
    char* const* arguments;
    TextForm form;
};

// What the command line holds that is ignored, or taken otherwise than its
// user may well have meant: the index of the first argument of each kind,
// or -1.
struct OptionFindings {
    int file_name = -1;         // an argument that does not begin with "-"
    int value_apart = -1;       // -W, -T, -F, -K or -D alone, and the next argument (no "-") its value
    int ignored_width = -1;     // a -W value that is not a number from 1 to 32767
    int unknown_category = -1;  // a -D text that is none of the category words
    int full_list = -1;         // a -K or -D past the 28th
    int unknown_option = -1;    // an unknown letter, or a "--" form other than --help and --version
    int help_asked = -1;        // "/?" or "-?", the help as other programs are asked for it
    int bytes_text = -1;        // a -T, -F, -K or -D text in UTF-8, with a character past ASCII, read as bytes
};

// Reads the arguments into `settings`, left to right, turning each -T, -F,
// -K and -D text that is read into Shift-JIS in place (to_shift_jis). Stops
// at the first -V, -H, --version or --help and answers which, or at the
// first text with a character that has no Shift-JIS form: answers bad_text
// with the option's letter as typed in `bad_letter`. Otherwise answers
// convert. Notes in `findings`, when given, what it ignored or took as bytes.
OptionsOutcome parse_options(Settings& settings, const CommandLine& line, char& bad_letter,
                             OptionFindings* findings = nullptr);

// The letters that shape the conversion: one table, which both programs'
// parsers and helps read.
struct ConversionLetter {
    char letter;  // upper case; typed in either
    // Its line of the help, the letter with its value ("-Wn") and what it
    // does in their columns; in place, not a pointer: the table needs no
    // relocation.
    char help[96];
};
inline constexpr ConversionLetter kConversionLetters[] = {
    {'W', "  -Wn       width for the #W line of every message (default 80; 1 to 32767)\n"},
    {'T', "  -Ttext    use text as the #T title line of every message\n"},
    {'F', "  -Ftext    add the line #Ftext to every message\n"},
    {'K', "  -Ktext    add the line #Ktext to every message, after its own keyword lines (up to 28)\n"},
    {'D', "  -Dword    leave out the keyword lines of one category (up to 28); the words:\n"},
};

// The table's letters as bits, A lowest.
constexpr std::uint32_t conversion_letter_bits() {
    std::uint32_t bits = 0;
    for (const ConversionLetter& l : kConversionLetters) bits |= std::uint32_t{1} << (l.letter - 'A');
    return bits;
}

// Answers whether `letter` (in either case) is one of kConversionLetters.
inline bool is_conversion_letter(char letter) {
    const unsigned index = static_cast<unsigned>(ascii_lower(letter) - 'a');
    return index < 26 && (conversion_letter_bits() >> index & 1) != 0;
}

// The letters as a list, "-W, -T, -F, -K and -D", made from the table.
struct LetterList {
    char text[8 * sizeof kConversionLetters / sizeof kConversionLetters[0]];
};
constexpr LetterList conversion_letter_list() {
    LetterList list{};
    constexpr int count = sizeof kConversionLetters / sizeof kConversionLetters[0];
    int at = 0;
    for (int i = 0; i < count; ++i) {
        const char* between = i == 0 ? "" : i + 1 == count ? " and " : ", ";
        while (*between) list.text[at++] = *between++;
        list.text[at++] = '-';
        list.text[at++] = kConversionLetters[i].letter;
    }
    return list;
}
inline constexpr LetterList kConversionLetterList = conversion_letter_list();

// The help and the hints say how many texts a list holds.
static_assert(kMaxOptionList == 28, "the help lines of -K and -D and the hint at a full list say 28");

// Writes the line's text for a letter whose text has no Shift-JIS form:
// "option -X: a character has no Shift-JIS form" (no program name, no end).
void write_no_shift_jis_form(LogWriter& writer, char letter);

// Writes a help line for each conversion letter, the nine -D words (in the
// character set of `form`) on a line of their own behind them.
void write_conversion_letters_help(LogWriter& writer, TextForm form);

// Writes the nine category words, each after a blank, in the character set
// of `form`.
void write_category_words(LogWriter& writer, TextForm form);

// The lines that -V and -H write to standard error.
extern const char kVersionBanner[];
extern const char kUsageLine[];

}  // namespace talvern
