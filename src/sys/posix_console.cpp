// The system layer on POSIX systems: the terminal a person reads.
#include <cstdint>
#include <cstddef>

#include "sys/console.h"
#include "sys/own_console.h"
#include "sys/descriptors.h"

namespace talvern {

// A terminal here shows the bytes in the character set the user chose.
long sys_write_for_person(int fd, const std::uint8_t* utf8, std::size_t n) { return sys_write(fd, utf8, n); }

SysCommands sys_commands() { return SysCommands::posix; }

bool sys_text_lines_end_in_crlf() { return false; }

// A terminal's window stays when the program ends.
bool sys_console_is_own() { return false; }
void sys_wait_for_key() {}

}  // namespace talvern
