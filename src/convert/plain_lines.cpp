// Plain lines copied in bulk as the scan finds them.
#include "convert/plain_lines.h"

#include "base/whole_line.h"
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
        const bool copying = room >= kRoomToCopyInto;
        PlainStop stop;
        if (copying) {
            // The lines are copied as they are scanned; one byte of room is
            // kept for a CR to add.
            std::uint8_t* out = writer.buffer + writer.used;
            stop = reader.scan->copy(p, available < room ? available : room - 1, out, starts);
        } else {
            stop = reader.scan->measure(p, available, starts);
        }
        // The run ends in an LF; only its last line may lack the CR.
        const std::size_t n = stop.plain;
        const bool lf_alone = n > 0 && !ends_in_cr_lf(p, n - 1);
        if (copying) {
            writer.used += n;
            if (lf_alone) {
                writer.buffer[writer.used - 1] = 0x0D;
                writer.buffer[writer.used] = 0x0A;
                writer.used += 1;
            }
        } else if (lf_alone) {
            write_raw(writer, p, n - 1);
            write_raw(writer, kCrLf, 2);
        } else {
            write_raw(writer, p, n);
        }
        reader.position += n;
        if (stop.next_end != kNoLine) {
            // The line that stopped the run is whole and needs no other
            // care: hand it over as the reader would.
            const std::size_t end = stop.next_end - n;  // its LF, from its start
            next.line = Line{p + n, text_length(p + n, end), true};
            reader.position += end + 1;
            return true;
        }
        if (!lf_alone) return false;  // the scan stopped for another reason than a CR to add
    }
}

}  // namespace talvern
