// The line loop: every line of the log read, framed, filtered and written.
#include "convert/conversion.h"

#include "convert/last_line.h"
#include "convert/line_rules.h"
#include "convert/plain_lines.h"
#include "filter/heading_capture.h"
#include "filter/service_lines.h"
#include "header/framing.h"

namespace talvern {

long long convert_log(const Settings& settings, LogReader& reader, LogWriter& writer) {
    return convert_log_from(settings, ConversionState{}, reader, writer);
}

long long convert_log_from(const Settings& settings, const ConversionState& start, LogReader& reader,
                           LogWriter& writer) {
    const long long frames = convert_lines(settings, start, reader, writer);
    finish_writer(writer);
    return frames;
}

// The line loop: all reading of the log is here.
long long convert_lines(const Settings& settings, const ConversionState& start, LogReader& reader, LogWriter& writer) {
    ConversionState state = start;
    long long frames = 0;
    LineBuffer current;
    LineBuffer second;
    while (!write_failed(writer)) {
        // Most of a log is lines that pass unchanged.
        if (!copy_plain_lines(reader, writer, current) && !read_log_line(reader, current)) break;
        const Line& line = current.line;
        if (const int layout = open_frame(line, settings, state, writer)) {
            ++frames;
            // The header line goes out behind the tags of its second line.
            keep_line(current);
            if (!read_log_line(reader, second)) {
                write_last_line(line, writer);
                break;
            }
            write_second_line_tags(second.line, layout, settings, writer);
            write_line(writer, line);
            if (at_end_of_input(reader)) {
                write_last_line(second.line, writer);
            } else {
                write_copied_line(writer, second.line);
            }
            continue;
        }
        if (at_end_of_input(reader)) {
            write_last_line(line, writer);
            break;
        }
        if (ends_message(line)) {
            close_message(state, writer);
            capture_heading(line, state);
        }
        write_copied_line(writer, line);
    }
    close_message(state, writer);
    return frames;
}

}  // namespace talvern
