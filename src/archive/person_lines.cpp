// The archive's two streams for a person, and its lines formatted.
#include "archive/person_lines.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "io/std_streams.h"

namespace talvern {

namespace {

template <std::size_t kBytes>
struct PersonLines {
    explicit PersonLines(int fd)
        : stream(person_stream(fd)), writer(make_log_writer(person_sink(&stream), block, sizeof block, LineEnds::lf)) {}
    PersonStream stream;
    std::uint8_t block[kBytes];
    LogWriter writer;
};

}  // namespace

LogWriter& error_lines() {
    static PersonLines<4096> own(2);
    return own.writer;
}

// An export's messages go out through it too: blocks of 64 KiB.
LogWriter& output_lines() {
    static PersonLines<65536> own(1);
    return own.writer;
}

void say(LogWriter& writer, const char* format, ...) {
    // Most lines fit in the first try; a longer one is formatted again.
    char text[1024];
    std::va_list values;
    va_start(values, format);
    const int n = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof text) {
        write_raw(writer, text, static_cast<std::size_t>(n));
    } else if (n > 0) {
        std::string longer(static_cast<std::size_t>(n) + 1, '\0');
        va_start(values, format);
        std::vsnprintf(&longer[0], longer.size(), format, values);
        va_end(values);
        write_raw(writer, longer.data(), static_cast<std::size_t>(n));
    }
    flush_writer(writer);
}

}  // namespace talvern
