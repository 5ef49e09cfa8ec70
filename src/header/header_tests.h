// Which lines are message headers, deleted messages, or dated second lines.
#pragma once

#include "driver/conversion_state.h"
#include "driver/line.h"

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

// Answers whether the line is a message header; on yes records its layout
// in `state.header_layout`.
bool is_message_header(const Line& line, ConversionState& state);

// Answers whether a header just accepted carries a deletion notice at its
// title position.
bool is_deleted_message(const Line& line, const ConversionState& state);

// Answers whether a second header line holds "yy/mm/dd" at bytes 7-14
// behind seven present bytes.
bool has_date_field(const Line& line);

}  // namespace talvern
