// The input's last line, once and with a line end.
#include "convert/last_line.h"

#include "convert/line_rules.h"

namespace talvern {

void write_last_line(const Line& line, LogWriter& writer) {
    if (line.has_line_feed) {
        write_copied_line(writer, line);
        return;
    }
    std::size_t length = line.length;
    while (length > 0 && line.text[length - 1] == 0x20) --length;
    if (length == 0) return;
    write_copied_line(writer, Line{line.text, length, true});
}

}  // namespace talvern
