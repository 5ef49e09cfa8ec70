// The "#T", "#F" and "#K" lines of a message frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/conversion_state.h"
#include "base/line.h"
#include "base/settings.h"
#include "base/tagged_words.h"
#include "io/log_writer.h"

namespace talvern {

// Writes the title line, the "#F" line and the forum, room, number, title,
// ID and handle keyword lines of a message header of layout 3 or 4.
void write_keyword_lines(const Line& header, int header_layout, const Settings& settings,
                         const ConversionState& state, LogWriter& writer);

// Writes one "#K" line for each -K text, in order.
void write_extra_keyword_lines(const Settings& settings, LogWriter& writer);

// Writes the date, time and comment keyword lines of a dated second header
// line behind a header of layout 3 or 4.
void write_second_line_keywords(const Line& second, int header_layout, const Settings& settings, LogWriter& writer);


}  // namespace talvern
