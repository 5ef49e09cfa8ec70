// The reading modes over one input at a time: a tagged file read back, or
// a log converted on the way (in memory, nothing written to disk), into a
// check, a list, JSON Lines or mbox.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "export/json_lines.h"
#include "export/listing.h"
#include "export/mbox.h"
#include "io/log_reader.h"
#include "io/log_writer.h"
#include "tagged/tagged_reader.h"

namespace talvern {

enum class ReadingMode : std::uint8_t { check, list, json, mbox };

// An input: its name as given (for the lines about it and --json's
// "file"), its bytes, and whether it is a tagged file or a log.
struct ReadingInput {
    const char* name;
    ByteSource source;
    bool tagged;
};

// What one input gave.
struct ReadingResult {
    long long messages;
    long long broken;  // broken frames
    int read_error;    // errno of a failed read, or 0
};

// The state of the reading modes: one record, the caller's storage (none of
// it on a stack), for one input after another.
struct ReadingWork {
    ReadingMode mode;
    TaggedReader reader;
    TaggedEvents mode_events;
    JsonLines json;
    Listing listing;
    Mbox mbox;
    LogWriter* out;
    const char* name;
    ReadingResult result;
    // The conversion of a log on the way.
    LogReader log;
    LogWriter tagged;
    std::uint8_t block[256 * 1024];
    std::uint8_t tagged_block[64 * 1024];
    std::uint8_t body[kMboxBodyBytes];
    MessageIdSlot ids[kMessageIdSlots];
};

// Makes the work ready for a run of `mode` writing to `out`; the mbox's
// Message-IDs count over every input that follows.
void start_reading(ReadingWork& work, ReadingMode mode, LogWriter& out);

// Reads one input. For --check its lines go to `out`: every broken frame
// ("NAME:LINE: ...") and the count ("NAME: N messages"). A failed read
// ends the input there (the messages so far are out) and is answered.
ReadingResult read_input(ReadingWork& work, const ReadingInput& input, const Settings& settings);

// Answers what a broken frame is, as --check writes it.
const char* broken_frame_text(BrokenFrame how);

}  // namespace talvern
