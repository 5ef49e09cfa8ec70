// Plain lines copied in bulk as the scan finds them.
#include "convert/plain_lines.h"

#include "convert/line_rules.h"

namespace talvern {

namespace {

// Below this much room in the output buffer the scan only measures, and
// the lines are copied after it (across the buffer's flush: buffers go out
// full).
constexpr std::size_t kRoomToCopyInto = 4096;

}  // namespace

bool copy_plain_lines(LogReader& reader, LogWriter& writer, LineBuffer& next) {
    static const std::uint8_t kCrLf[2] = {0x0D, 0x0A};
    if (at_end_of_input(reader)) return false;
    const LineStarts& starts = line_starts();
    for (;;) {
        const std::uint8_t* p = reader.block + reader.position;
        const std::size_t available = reader.filled - reader.position;
        const std::size_t room = writer.capacity - writer.used;
        PlainStop stop;
        std::size_t n;
        if (room >= kRoomToCopyInto) {
            // The lines are copied as they are scanned; one byte of room is
            // kept for a CR to add.
            std::uint8_t* out = writer.buffer + writer.used;
            stop = reader.scan->copy(p, available < room ? available : room - 1, out, starts);
            n = stop.plain;
            writer.used += n;
            if (n > 0 && (n < 2 || p[n - 2] != 0x0D)) {  // ends in an LF alone
                out[n - 1] = 0x0D;
                out[n] = 0x0A;
                writer.used += 1;
            }
        } else {
            stop = reader.scan->measure(p, available, starts);
            n = stop.plain;
            if (n >= 2 && p[n - 2] == 0x0D) {
                write_raw(writer, p, n);
            } else if (n > 0) {  // ends in an LF alone
                write_raw(writer, p, n - 1);
                write_raw(writer, kCrLf, 2);
            }
        }
        reader.position += n;
        if (stop.next_end != kNoLine) {
            // The line that stopped the run is whole and needs no other
            // care: hand it over as the reader would.
            const std::size_t end = stop.next_end;
            const std::size_t length = end - n - (end > n && p[end - 1] == 0x0D ? 1 : 0);
            next.line = Line{p + n, length, true};
            reader.position += end + 1 - n;
            return true;
        }
        if (n == 0 || p[n - 1] != 0x0A || (n >= 2 && p[n - 2] == 0x0D)) return false;
    }
}

}  // namespace talvern
