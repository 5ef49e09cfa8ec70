// The mboxrd framing.
#include "export/mboxrd.h"

#include <cstring>

namespace talvern {

bool is_from_line(const std::uint8_t* t, std::size_t n) {
    std::size_t i = 0;
    while (i < n && t[i] == '>') ++i;
    return n - i >= 5 && std::memcmp(t + i, "From ", 5) == 0;
}

void write_separator_line(LogWriter& out, const char* address, std::size_t address_length, const MessageTime* utc) {
    const MessageTime epoch{1970, 1, 1, 0, 0, 4};
    const MessageTime& t = utc ? *utc : epoch;
    const char* from = address_length < 120 && !std::strchr(address, ' ') ? address : "nobody@talvern.invalid";
    write_raw(out, "From ", 5);
    write_raw(out, from, std::strlen(from));
    char stamp[20] = {' ', 0, 0, 0, ' ', 0, 0, 0, ' ', 0, 0, ' ', 0, 0, ':', 0, 0, ':', '0', '0'};
    std::memcpy(stamp + 1, kWeekdayNames[t.weekday], 3);
    std::memcpy(stamp + 5, kMonthNames[t.month - 1], 3);
    stamp[9] = t.day < 10 ? ' ' : static_cast<char>('0' + t.day / 10);
    stamp[10] = static_cast<char>('0' + t.day % 10);
    stamp[12] = static_cast<char>('0' + t.hour / 10);
    stamp[13] = static_cast<char>('0' + t.hour % 10);
    stamp[15] = static_cast<char>('0' + t.minute / 10);
    stamp[16] = static_cast<char>('0' + t.minute % 10);
    write_raw(out, stamp, sizeof stamp);
    write_raw(out, " ", 1);
    write_number(out, t.year);
    write_raw(out, "\n", 1);
}

void write_quoting_from_lines(LogWriter& out, const std::uint8_t* body, std::size_t n) {
    const std::uint8_t* t = body;
    const std::uint8_t* end = body + n;
    while (t < end) {
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(t, '\n', static_cast<std::size_t>(end - t)));
        const std::size_t length = lf ? static_cast<std::size_t>(lf - t) : static_cast<std::size_t>(end - t);
        if (is_from_line(t, length)) write_raw(out, ">", 1);
        write_raw(out, t, length);
        write_raw(out, "\n", 1);
        t += length + 1;
    }
}

}  // namespace talvern
