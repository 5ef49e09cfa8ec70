// A log in a regular file converted in parts by several threads at once.
//
// Behind a forum heading the conversion's state is known from that line
// alone: no message is open, and the forum and room names are the
// heading's. So the log is cut behind such headings into parts that can be
// converted each on its own, exactly as the whole log would be, and written
// out in order.
#pragma once

#include <cstddef>

#include "driver/log_reader.h"
#include "driver/log_writer.h"
#include "driver/options.h"

namespace talvern {

// Answers whether the log in `fd` can be converted in parts: a regular file
// (read at any offset) of more than one part's size from its offset on.
bool can_convert_in_parts(int fd);

// Converts the log in `fd` from its offset to its end, writing exactly what
// convert_log would write for the same bytes, in order, through the sink of
// `writer` (each part from its thread's own buffer; one at a time). A failed
// read or write is left in `reader.read_error` or `writer.write_error`.
void convert_in_parts(const Settings& settings, int fd, LogReader& reader, LogWriter& writer);

// The nominal size of a part: a part runs from the first cut in its range
// to the first cut in a later one. Tests make it small.
constexpr std::size_t kPartBytes = std::size_t{128} * 1024;
void set_part_bytes(std::size_t bytes);

}  // namespace talvern
