// The process's standard streams as byte sources and sinks, untranslated.
#pragma once

#include <atomic>

#include "io/file_source.h"
#include "io/input_change.h"
#include "io/log_reader.h"
#include "io/log_writer.h"

namespace talvern {

// Switches the three standard streams to binary where the platform has a
// text mode, so that CR, Ctrl-Z and NUL pass both ways unchanged.
void use_binary_standard_streams();

// Standard input as the run found it. A regular file that reports a size
// is read up to where it ended when the run began, and what became of it
// meanwhile is known at the end (input_check); anything else (a pipe, a
// terminal, a file that reports size 0 such as those of /proc) is read to
// its physical end.
struct StandardInput {
    int fd = -1;
    long long position = 0;  // the descriptor's offset, for a file
    long long end = -1;      // -1: no end known
    FileState start{};       // the file when the run began (with an end)
    // Where a read met the file's physical end short of `end`, or -1: the
    // least such place (the threads of the parts read at once).
    std::atomic<long long> met_end_at{-1};
    // A read at an offset was made since the last plain read: on Windows
    // it moved the descriptor's offset away from `position`.
    std::atomic<bool> read_at_offset{false};
};

// Sets `input` to standard input as `fd` stands now.
void set_standard_input(StandardInput& input, int fd);

// Answers a source that reads the input from its position up to its end.
ByteSource input_source(StandardInput* input);

// Answers whether the input is a regular file read at any offset, and then
// sets `file` over its bytes from its position to its end.
bool input_file(StandardInput* input, FileSource& file);

// Answers the check of what became of the input while it was read: for a
// file with an end, its state now against the start's (see judge_input).
InputCheck input_check(StandardInput* input);

// Answers whether the input is a regular file that still has bytes to read
// and `out_fd` writes that same file (the same device and inode; on Windows
// the same volume and file index).
bool input_is_written_by(const StandardInput& input, int out_fd);

// Leaves the descriptor's offset at the input's end, as after reading
// through it (for a log read through a FileSource).
void leave_input_at_end(const StandardInput& input);

// Answers a sink that writes the file descriptor `*fd`, all bytes or an errno.
ByteSink descriptor_sink(int* fd);

// A descriptor that text for a person is written to (sys_write_for_person),
// with the bytes of a character that the end of a write cut off, held for
// the next write.
struct PersonStream {
    int fd;
    std::uint8_t held[3];  // a character is at most four bytes
    std::size_t held_count;
};

// Answers a stream over `fd`, nothing held.
PersonStream person_stream(int fd);

// Answers a sink that writes text for a person to `stream`'s descriptor,
// all bytes or an errno: on a Windows console as characters, in any code
// page, elsewhere as descriptor_sink does.
ByteSink person_sink(PersonStream* stream);

// Answers whether the descriptor is a file, a pipe or a socket, whose
// copying costs the system real time (not a device such as a terminal or
// /dev/null).
bool is_file_or_pipe(int fd);

// Answers whether the descriptor is a terminal (on Windows a console; the
// NUL device is none).
bool is_terminal(int fd);

}  // namespace talvern
