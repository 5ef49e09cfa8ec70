// The tag lines that open and close a message frame.
#include "header/framing.h"

#include <charconv>

#include "header/keyword_lines.h"
#include "header/message_header.h"

namespace talvern {

namespace {

// Every tag line starts a line of its own, also behind a piece cut at the
// line limit, which has no line end.
void start_tag_line(LogWriter& writer) {
    if (!at_line_start(writer)) write_line_end(writer);
}

}  // namespace

void close_message(ConversionState& state, LogWriter& writer) {
    if (state.in_message) {
        start_tag_line(writer);
        write_raw(writer, "#E\r\n", 4);
    }
    state.in_message = false;
}

int open_frame(const Line& header, const Settings& settings, ConversionState& state, LogWriter& writer) {
    const int layout = header_layout_of(header);
    if (layout == 0) return 0;
    close_message(state, writer);
    if (is_deleted_message(header, layout)) return 0;

    start_tag_line(writer);
    state.in_message = true;
    // "#S", then "#W" and the width in plain decimal (1 to 32767).
    Span span = begin_span<6 + 5 + 2>(writer);
    put(span, "#S\r\n#W", 6);
    span.at = reinterpret_cast<std::uint8_t*>(
        std::to_chars(reinterpret_cast<char*>(span.at), reinterpret_cast<char*>(span.at) + 5, settings.width).ptr);
    put_line_end(span);
    end_span(writer, span);
    write_keyword_lines(header, layout, settings, state, writer);
    return layout;
}

void write_second_line_tags(const Line& second, int header_layout, const Settings& settings, LogWriter& writer) {
    if (has_date_field(second)) write_second_line_keywords(second, header_layout, settings, writer);
    write_extra_keyword_lines(settings, writer);
}

}  // namespace talvern
