// Every sign a log gives of being something other than a whole capture
// log the conversion reads right, from its first block, its size and how
// its reading went; the one a person is told of is the most specific.
#pragma once

#include "run/conversion_call.h"
#include "run/first_block.h"

namespace talvern {

struct LogSigns {
    InputSign sign = InputSign::none;  // what the first block shows
    EarlyEnd early;                    // a Ctrl-Z well before the end
    long long grown_from = -1;         // the log grew while read: its size at the start, or -1
    bool no_message = false;           // nothing was framed
};

enum class LogWarning { none, sign, early_end, grown, no_message };

// Answers the one to tell: the first block's sign, then an early Ctrl-Z,
// then growth, then no message.
LogWarning warning_of(const LogSigns& signs);

// The signs of a conversion of a log whose size at the start was `size`
// (-1: not known, as through a pipe).
LogSigns signs_of_report(const ConversionReport& report, long long size);

// The signs of a log that is not read (its output kept) from its first
// block and its size.
LogSigns signs_of_first_block(const std::uint8_t* block, std::size_t n, long long size);

}  // namespace talvern
