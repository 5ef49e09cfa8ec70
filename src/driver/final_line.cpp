#include "driver/final_line.h"

namespace talvern {

void write_final_line(const Line& line, LogWriter& writer) {
    std::size_t length = line.length;
    while (length > 0 && line.text[length - 1] == 0x20) --length;
    if (length == 0) return;
    write_line(writer, Line{line.text, length, true});
}

}  // namespace talvern
