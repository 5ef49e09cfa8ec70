// JSON Lines: one object a message, a line feed after each, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/marks.h"
#include "export/values.h"
#include "io/log_writer.h"
#include "export/mode_events.h"
#include "tagged/tagged_reader.h"

namespace talvern {

// One input's messages as JSON Lines into `out`. `file` is the input's
// name as given (UTF-8; bytes that are no UTF-8 become U+FFFD); `from_log`
// takes each message's line in the log rather than that of its "#S".
struct JsonLines {
    LogWriter* out;
    Marks marks;  // the message's line
    const char* file;
    bool from_log;
    unsigned replaced;  // U+FFFD of the message so far
    bool text_begun;    // a text line of the message was written
    bool in_line;       // a text line is being written
    Cp932Stream text;
    ValueText value;  // room for one value at a time
    // The file's JSON string, made once where it fits (six bytes a byte at
    // most); 0 where it does not.
    std::uint8_t file_json[1024];
    std::size_t file_json_length;
};

void start_json_lines(JsonLines& json, LogWriter& out, const Marks& marks, const char* file, bool from_log);

// The reader's events that write the objects.
ModeEvents json_lines_events(JsonLines& json);

// Writes a JSON string of UTF-8 bytes, quotes around it; bytes that are no
// UTF-8 as U+FFFD.
void write_json_utf8(LogWriter& out, const std::uint8_t* bytes, std::size_t n);

// The same without the quotes around.
void write_json_characters(LogWriter& out, const std::uint8_t* bytes, std::size_t n);

}  // namespace talvern
