// talvern-archive's text for a person on standard error and standard
// output: help, usage errors, problems, summaries and what a command
// answers. It goes through the person's streams: on a Windows console as
// characters, whatever the console's code page; into a file, a pipe or a
// Unix terminal as its bytes (UTF-8 on Windows, names as typed elsewhere).
// Lines end in LF on every system.
#pragma once

#include <initializer_list>

#include "io/log_writer.h"

namespace talvern {

// The writers of standard error and standard output (their line ends LF).
// What is written to them goes out on a flush.
LogWriter& error_lines();
LogWriter& output_lines();

// Writes the texts one after another to `writer`, and flushes it.
void say(LogWriter& writer, std::initializer_list<const char*> texts);

}  // namespace talvern
