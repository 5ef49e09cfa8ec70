// Text for a person: help, hints and diagnostics, as the person's screen
// shows them, and the commands the person has at hand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// Writes text for a person, UTF-8 in the program, to the descriptor `fd`,
// as the person will read it. Where `fd` is a Windows console the text goes
// through the console's wide interface (WriteConsoleW, in UTF-16), so that
// it reads right whatever the console's code page; into a file, a pipe, a
// Unix terminal or anything else its bytes go out as they are (the same as
// sys_write). Answers as sys_write does: the bytes taken (>= 0) or -errno.
// On a console the bytes taken end on a character's end: a character that
// the end of `utf8` cuts off (at most three bytes) is left to the caller,
// to be given again in front of the bytes that complete it. Bytes that are
// no UTF-8 show as U+FFFD there. For a whole text see io's person_sink.
long sys_write_for_person(int fd, const std::uint8_t* utf8, std::size_t n);

// Whose commands a hint names: those of a POSIX shell, or of Windows'
// cmd.exe (with the programs that every Windows has).
enum class SysCommands : std::uint8_t { posix, windows };

// Answers the commands of the system the program runs on.
SysCommands sys_commands();

// Whether the system's text files and programs end lines in CR LF (Windows)
// rather than LF.
bool sys_text_lines_end_in_crlf();

}  // namespace talvern
