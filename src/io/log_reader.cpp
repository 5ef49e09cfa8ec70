// Lines from a byte source under the DOS input rules.
#include "io/log_reader.h"

#include <cstring>

#include "base/whole_line.h"

namespace talvern {

namespace {

// Refills an exhausted block; answers false (and ends the input) at the end.
bool refill(LogReader& reader) {
    const long got = reader.source.read(reader.source.context, reader.block, reader.capacity);
    reader.position = 0;
    if (got <= 0) {
        reader.filled = 0;
        reader.end = got < 0 ? InputEnd::read_failed : InputEnd::end_of_data;
        if (got < 0) reader.read_error = static_cast<int>(-got);
        return false;
    }
    reader.filled = static_cast<std::size_t>(got);
    return true;
}

// The general case: across block edges and CRs into the line buffer, the
// bytes between line breaks copied as runs.
bool read_slowly(LogReader& reader, LineBuffer& buffer) {
    std::size_t stored = 0;
    buffer.line.has_line_feed = false;
    while (stored < kMaxLineBytes) {
        if (reader.position == reader.filled && !refill(reader)) break;
        const std::uint8_t* p = reader.block + reader.position;
        const std::size_t available = reader.filled - reader.position;
        const std::size_t room = kMaxLineBytes - stored;
        const std::size_t want = available < room ? available : room;
        const std::size_t run = reader.scan->find_line_break(p, want);
        std::memcpy(buffer.bytes + stored, p, run);
        stored += run;
        reader.position += run;
        if (run == want) continue;  // the block's end, or the line is full
        const std::uint8_t b = p[run];
        ++reader.position;
        if (b == kCarriageReturn) continue;
        if (b == kCtrlZ) {
            reader.end = InputEnd::ctrl_z;
        } else {
            buffer.line.has_line_feed = true;
        }
        break;
    }
    buffer.line.text = buffer.bytes;
    buffer.line.length = stored;
    return stored > 0 || buffer.line.has_line_feed;
}

}  // namespace

LogReader make_log_reader(ByteSource source, std::uint8_t* block, std::size_t capacity) {
    return LogReader{source, block, capacity, 0, 0, InputEnd::not_yet, 0, &best_scan()};
}

bool read_log_line(LogReader& reader, LineBuffer& buffer) {
    if (at_end_of_input(reader)) return false;
    // Most lines lie whole in the block and end in LF or CR LF: hand them
    // out in place.
    const std::uint8_t* p = reader.block + reader.position;
    const std::size_t available = reader.filled - reader.position;
    const std::size_t window = available < kMaxLineBytes ? available : kMaxLineBytes;
    const std::size_t k = reader.scan->find_line_break(p, window);
    Line& line = buffer.line;
    const std::size_t lf = whole_line_feed(p, k, available);
    if (lf != kNoLineFeed) {
        line = Line{p, k, true};
        reader.position += lf + 1;
        return true;
    }
    if (k == kMaxLineBytes) {  // a piece of a longer line, with no break in it
        line = Line{p, kMaxLineBytes, false};
        reader.position += kMaxLineBytes;
        return true;
    }
    return read_slowly(reader, buffer);
}

void keep_line(LineBuffer& buffer) {
    Line& line = buffer.line;
    if (line.text != buffer.bytes) {
        std::memmove(buffer.bytes, line.text, line.length);
        line.text = buffer.bytes;
    }
}

}  // namespace talvern
