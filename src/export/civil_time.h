// Dates of the proleptic Gregorian calendar, as the messages' keyword
// values give them and as mail writes them.
#pragma once

#include "tagged/tagged_reader.h"

namespace talvern {

// A date and a clock time, to the minute.
struct MessageTime {
    int year, month, day, hour, minute;
    int weekday;  // 0 Sunday
};

// The date and time of the keyword values yyyymmdd and hhmm, if they are a
// calendar date and a clock time (the time may be absent: midnight).
bool message_time(const TagValue& date, const TagValue& time, MessageTime& when);

// The same moment `hours` earlier (a time zone's time as UTC).
MessageTime hours_earlier(const MessageTime& when, int hours);

// The English three-letter names mail writes.
extern const char* const kWeekdayNames[7];
extern const char* const kMonthNames[12];

}  // namespace talvern
