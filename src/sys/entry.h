// The system's entry into the program.
#pragma once

namespace talvern {

// The program itself, called by the system's entry: the command line's
// arguments after the program's name, each a NUL-terminated text, in UTF-8
// where the system gave them in UTF-16 (`from_utf16`: Windows, whatever the
// code page), else as the bytes typed. Answers the exit status.
int program_main(int count, char** arguments, bool from_utf16);

}  // namespace talvern
