#include "driver/conversion.h"

#include "driver/conversion_state.h"
#include "driver/final_line.h"
#include "driver/plain_lines.h"
#include "filter/body_filter.h"
#include "header/framing.h"

namespace talvern {

void convert_log(const Settings& settings, LogReader& reader, LogWriter& writer) {
    convert_log_from(settings, ConversionState{}, reader, writer);
}

void convert_log_from(const Settings& settings, const ConversionState& start, LogReader& reader, LogWriter& writer) {
    ConversionState state = start;
    LineBuffer current;
    LineBuffer second_header_line;
    while (!write_failed(writer)) {
        // Most of a log is lines that pass unchanged.
        if (!copy_plain_lines(reader, writer, current) && !read_log_line(reader, current)) break;
        if (frame_message(current, second_header_line, settings, state, reader, writer)) continue;
        const Line& line = current.line;
        if (at_end_of_input(reader)) {
            write_final_line(line, writer);
            break;
        }
        // A copied line must never be taken for a tag line.
        if (line.length && line.text[0] == '#') write_byte(writer, ' ');
        filter_body_line(line, state, writer);
        write_line(writer, line);
    }
    close_message(state, writer);
    finish_writer(writer);
}

}  // namespace talvern
