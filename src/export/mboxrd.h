// The mboxrd framing: a "From " line before each message, and a ">" more
// before each body line that reads as one ("From ", ">From ", ...).
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/civil_time.h"
#include "io/log_writer.h"

namespace talvern {

// Whether a body line (without its LF) reads as a "From " line behind any
// number of ">".
bool is_from_line(const std::uint8_t* t, std::size_t n);

// "From ADDRESS Www Mmm DD HH:MM:00 YYYY", the day padded with a blank, at
// the UTC time `utc` (null: 1970-01-01 00:00); an address too long or with
// a blank gives the placeholder's.
void write_separator_line(LogWriter& out, const char* address, std::size_t address_length, const MessageTime* utc);

// A body of whole lines, each LF-ended, its "From " lines quoted.
void write_quoting_from_lines(LogWriter& out, const std::uint8_t* body, std::size_t n);

}  // namespace talvern
