#include "header/framing.h"

#include "driver/final_line.h"
#include "filter/body_filter.h"
#include "header/header_tests.h"
#include "header/keyword_lines.h"

namespace talvern {

namespace {

void open_message(const Settings& settings, ConversionState& state, LogWriter& writer) {
    if (!at_line_start(writer)) write_byte(writer, '\n');  // behind a piece cut at 1023 bytes
    state.in_message = true;
    char width[16] = "#W";
    int n = settings.width;  // 1..32767
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    int at = 2;
    while (count > 0) width[at++] = digits[--count];
    width[at++] = '\n';
    write_text(writer, "#S\n");
    write_bytes(writer, width, static_cast<std::size_t>(at));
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
        write_text(writer, "#K");
        write_text(writer, settings.extra_keywords[i]);
        write_byte(writer, '\n');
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
