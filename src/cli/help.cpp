// The text of --help.
#include "cli/help.h"

#include "header/keyword_lines.h"

// Where the manual is, as the build installs it: set by the build.
#ifndef TALVERN_MANUAL_PLACE
#error "TALVERN_MANUAL_PLACE: where the manual is installed, set by the build"
#endif

namespace talvern {

void write_category_words(LogWriter& writer, TextForm form) {
    char word[3 * 16 + 1];  // the longest is 10 bytes
    for (const char* category : kCategoryWords) {
        user_text_of_shift_jis(category, form, word);
        write_byte(writer, ' ');
        write_text(writer, word);
    }
}

void write_help(LogWriter& writer, TextForm form) {
    write_text(writer,
               "Usage: talvern [OPTION]... < LOG > TAGGED\n"
               "Turns a conference-room capture log (Shift-JIS) into a tagged message file.\n"
               "Each option is one argument, its value right behind the letter (-W72); letters in either case.\n"
               "  -Wn       width for the #W line of every message (default 80; 1 to 32767)\n"
               "  -Ttext    use text as the #T title line of every message\n"
               "  -Ftext    add the line #Ftext to every message\n"
               "  -Ktext    add the line #Ktext to every message, after its own keyword lines (up to 28)\n"
               "  -Dword    leave out the keyword lines of one category (up to 28); the words:\n"
               "           ");
    write_category_words(writer, form);
    write_text(writer,
               "\n"
               "  -V        print the version on standard error and exit (--version: on standard output)\n"
               "  -H        print the usage line on standard error and exit\n"
               "  --help    print this help and exit\n"
               "The manual: " TALVERN_MANUAL_PLACE "\n");
}

}  // namespace talvern
