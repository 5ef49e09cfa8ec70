// Lines of the capture log from a byte source, with the DOS input rules:
// CR is dropped wherever it stands, Ctrl-Z ends the input, and a line longer
// than 1023 bytes arrives in pieces of 1023.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/line.h"
#include "scan/plain_scan.h"

namespace talvern {

// Where the log's bytes come from. `read` fills up to `capacity` bytes and
// answers how many (0 at the physical end), or -errno when the read failed.
struct ByteSource {
    long (*read)(void* context, std::uint8_t* into, std::size_t capacity);
    void* context;
};

// Why the input ended: not yet, the source's end, a Ctrl-Z, a failed read.
enum class InputEnd : std::uint8_t { not_yet, end_of_data, ctrl_z, read_failed };

struct LogReader {
    ByteSource source;
    std::uint8_t* block;   // caller's storage, refilled in place
    std::size_t capacity;
    std::size_t position;  // next unread byte of the block
    std::size_t filled;
    InputEnd end;          // set by the read that meets the end; never cleared
    int read_error;        // errno of the failed read that ended the input, or 0
    const ScanBuild* scan;  // finds the line breaks: the best build unless a test picks one
};

// Answers a reader over `block` (at least one byte), nothing read yet.
LogReader make_log_reader(ByteSource source, std::uint8_t* block, std::size_t capacity);

// Reads the next line into `buffer.line` and answers whether there was one.
// The line stays valid until the next read unless keep_line is called.
bool read_log_line(LogReader& reader, LineBuffer& buffer);

// Answers whether a read has met the end of the input (or a Ctrl-Z, or a
// failed read).
inline bool at_end_of_input(const LogReader& reader) { return reader.end != InputEnd::not_yet; }

// Moves the line into the buffer's own bytes so that it survives later reads.
void keep_line(LineBuffer& buffer);

}  // namespace talvern
