// Which lines are message headers, deleted messages, or dated second lines.
#pragma once

#include "base/line.h"
#include "scan/line_starts.h"

namespace talvern {

// Layout 3 header: "ddd/ddd " (8 bytes); layout 4: "ddddd/ddddd " (12).
// Field positions, counted from byte 0 of the header line.
struct HeaderLayout {
    std::size_t number_length;  // message and comment number
    std::size_t id_position;    // 8 bytes
    std::size_t handle_position;  // 16 bytes
    std::size_t title_position;
};

// Answers the field positions of layout 3 or 4.
const HeaderLayout& header_fields(int header_layout);

// Answers the layout of a message header, 3 or 4, or 0 for any other line.
int header_layout_of(const Line& line);
inline bool is_message_header(const Line& line) { return header_layout_of(line) != 0; }

// Answers whether a header of that layout carries a deletion notice at its
// title position.
bool is_deleted_message(const Line& line, int header_layout);

// Answers whether a second header line holds "yy/mm/dd" at bytes 7-14
// behind seven present bytes.
bool has_date_field(const Line& line);

// Adds the first two bytes that may open a message header: two digits.
void add_message_header_starts(LineStarts& starts);

}  // namespace talvern
