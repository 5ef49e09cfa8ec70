#include "header/framing.h"

#include "driver/final_line.h"
#include "filter/body_filter.h"
#include "header/header_tests.h"
#include "header/keyword_lines.h"

namespace talvern {

namespace {

void open_message(const Settings& settings, ConversionState& state, LogWriter& writer) {
    if (!at_line_start(writer)) write_line_end(writer);  // behind a piece cut at 1023 bytes
    state.in_message = true;
    // "#S", then "#W" and the width in plain decimal (1 to 32767).
    const auto width = static_cast<unsigned>(settings.width);
    const unsigned digits = width < 10 ? 1 : width < 100 ? 2 : width < 1000 ? 3 : width < 10000 ? 4 : 5;
    Span span = begin_span(writer, 6 + 5 + 2);
    put(span, "#S\r\n#W", 6);
    for (unsigned k = digits, rest = width; k > 0; --k, rest /= 10) span.at[k - 1] = static_cast<std::uint8_t>('0' + rest % 10);
    span.at += digits;
    put_line_end(span);
    end_span(writer, span);
}

// The input's last line is written once, ended by a line end: a line that
// has its line feed as read, an unterminated one through the final-line step.
void write_last_line(const Line& line, LogWriter& writer) {
    if (line.has_line_feed) {
        write_line(writer, line);
    } else {
        write_final_line(line, writer);
    }
}

}  // namespace

bool frame_message(LineBuffer& current, LineBuffer& second_header_line, const Settings& settings,
                   ConversionState& state, LogReader& reader, LogWriter& writer) {
    const Line& header = current.line;
    if (!is_message_header(header, state)) return false;
    close_message(state, writer);
    if (is_deleted_message(header, state)) return false;

    open_message(settings, state, writer);
    write_keyword_lines(header, settings, state, writer);

    keep_line(current);  // the header must outlive the next read
    if (!read_log_line(reader, second_header_line)) {
        write_last_line(header, writer);
        return true;
    }
    const Line& second = second_header_line.line;
    if (has_date_field(second)) write_second_line_keywords(second, settings, state, writer);
    for (int i = 0; i < settings.extra_keyword_count; ++i) {
        write_raw(writer, "#K", 2);
        write_text(writer, settings.extra_keywords[i]);
        write_line_end(writer);
    }
    write_line(writer, header);
    if (at_end_of_input(reader)) {
        write_last_line(second, writer);
    } else {
        write_line(writer, second);
    }
    return true;
}

}  // namespace talvern
