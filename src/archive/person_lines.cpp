// The archive's two streams for a person, and its lines.
#include "archive/person_lines.h"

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

void say(LogWriter& writer, std::initializer_list<const char*> texts) {
    for (const char* text : texts) write_raw_text(writer, text);
    flush_writer(writer);
}

}  // namespace talvern
