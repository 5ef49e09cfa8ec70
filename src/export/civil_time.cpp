// Calendar dates as day counts and back.
#include "export/civil_time.h"

#include <cstddef>

namespace talvern {

namespace {

bool digits(const TagValue& v, std::size_t n, int& out) {
    if (!v.present || v.length != n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (v.bytes[i] < '0' || v.bytes[i] > '9') return false;
        out = out * 10 + (v.bytes[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int weekday_of(long long days) { return static_cast<int>(((days % 7) + 11) % 7); }  // 1970-01-01 was a Thursday

}  // namespace

const char* const kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool message_time(const TagValue& date, const TagValue& time, MessageTime& when) {
    int ymd = 0;
    if (!digits(date, 8, ymd)) return false;
    when.year = ymd / 10000;
    when.month = ymd / 100 % 100;
    when.day = ymd % 100;
    static const int days_in[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > days_in[when.month - 1]) return false;
    const bool leap = (when.year % 4 == 0 && when.year % 100 != 0) || when.year % 400 == 0;
    if (when.month == 2 && when.day == 29 && !leap) return false;
    when.hour = when.minute = 0;
    if (time.present) {
        int hm = 0;
        if (!digits(time, 4, hm) || hm / 100 > 23 || hm % 100 > 59) return false;
        when.hour = hm / 100;
        when.minute = hm % 100;
    }
    when.weekday = weekday_of(days_from_civil(when.year, when.month, when.day));
    return true;
}

MessageTime hours_earlier(const MessageTime& when, int hours) {
    long long minutes =
        (days_from_civil(when.year, when.month, when.day) * 24 + when.hour) * 60 + when.minute - hours * 60LL;
    const long long days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    minutes -= days * 1440;
    MessageTime earlier{};
    civil_from_days(days, earlier.year, earlier.month, earlier.day);
    earlier.hour = static_cast<int>(minutes / 60);
    earlier.minute = static_cast<int>(minutes % 60);
    earlier.weekday = weekday_of(days);
    return earlier;
}

}  // namespace talvern
