// The reading modes over one input at a time: a tagged file read back, or
// a log converted on the way (in memory, nothing written to disk), into a
// check, a list, JSON Lines or mbox. An input in a regular file is read in
// parts on several threads (reading_parts.h), any other as a stream; the
// output is the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "base/text_form.h"
#include "export/marks.h"
#include "export/reading_parts.h"
#include "export/reading_seat.h"
#include "io/file_source.h"
#include "io/log_reader.h"
#include "io/log_writer.h"

namespace talvern {

// An input: its name as given (for the lines about it and --json's
// "file"), its bytes, and whether it is a tagged file or a log; where it
// is a regular file, `file` too (or null).
struct ReadingInput {
    const char* name;
    ByteSource source;
    bool tagged;
    const FileSource* file = nullptr;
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
    TextForm names;          // the character set the inputs' names are shown in
    LogWriter* out;
    int threads;             // that may read one input's parts
    PartSizes sizes;         // of the parts
    OutputTotals totals;
    MessageIdSlot ids[kMessageIdSlots];
    ReadingParts parts;  // its first seat reads an input whole
};

// Makes the work ready for a run of `mode` writing to `out`, on up to
// `threads` threads; the mbox's Message-IDs count over every input that
// follows. The names --check writes are shown safely in `names`.
// With `named_lines`, --list begins each line with its input's name and ":".
// Answers false where there is no memory for the mode's state: no input
// may then be read (finish_reading all the same).
bool start_reading(ReadingWork& work, ReadingMode mode, LogWriter& out, int threads, TextForm names,
                   bool named_lines = false);

// The run is over: what it took for its threads is given back.
void finish_reading(ReadingWork& work);

// Reads one input. For --check its lines go to `out`: every broken frame
// ("NAME:LINE: ...") and the count ("NAME: N messages"), the name shown
// safely (write_shown_name). A failed read
// ends the input there (the messages so far are out) and is answered.
ReadingResult read_input(ReadingWork& work, const ReadingInput& input, const Settings& settings);

}  // namespace talvern
