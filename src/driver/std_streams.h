// The process's standard streams as byte sources and sinks, untranslated.
#pragma once

#include "driver/log_reader.h"
#include "driver/log_writer.h"

namespace talvern {

// Switches the three standard streams to binary where the platform has a
// text mode, so that CR, Ctrl-Z and NUL pass both ways unchanged.
void use_binary_standard_streams();

// Answers a source that reads the file descriptor `*fd`.
ByteSource descriptor_source(int* fd);

// Answers a sink that writes the file descriptor `*fd`, all bytes or an errno.
ByteSink descriptor_sink(int* fd);

// Answers whether the descriptor is a file, a pipe or a socket, whose
// copying costs the system real time (not a device such as a terminal or
// /dev/null).
bool is_file_or_pipe(int fd);

}  // namespace talvern
