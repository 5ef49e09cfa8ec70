// The text of --help.
#include "cli/help.h"

#include "run/options.h"

// Where the manual is, as the build installs it: set by the build.
#ifndef TALVERN_MANUAL_PLACE
#error "TALVERN_MANUAL_PLACE: where the manual is installed, set by the build"
#endif

namespace talvern {

void write_help(LogWriter& writer, TextForm form) {
    write_text(writer,
               "Usage: talvern [OPTION]... < LOG > TAGGED\n"
               "Turns a conference-room capture log (Shift-JIS) into a tagged message file.\n"
               "Each option is one argument, its value right behind the letter (-W72); letters in either case.\n");
    write_conversion_letters_help(writer, form);
    write_text(writer,
               "  -V        print the version on standard error and exit (--version: on standard output)\n"
               "  -H        print the usage line on standard error and exit\n"
               "  --help    print this help and exit\n"
               "The manual: " TALVERN_MANUAL_PLACE "\n");
}

}  // namespace talvern
