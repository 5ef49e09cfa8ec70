// One reader of tagged bytes and the mode it feeds: the state of an input
// read whole, or of one part of an input read in parts. A log is converted
// on the way, into the reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/conversion_state.h"
#include "base/settings.h"
#include "base/text_form.h"
#include "export/marks.h"
#include "export/mode_events.h"
#include "io/log_reader.h"
#include "io/log_writer.h"
#include "tagged/tagged_reader.h"

namespace talvern {

struct JsonLines;
struct Listing;
struct Mbox;

// The state of the mode a seat feeds, from the heap at that mode's size
// alone, made once for the run: at most one of these (--check keeps none:
// the seat counts and names the broken frames).
struct ModeState {
    JsonLines* json;
    Listing* listing;
    Mbox* mbox;
};

struct ReadingSeat {
    ReadingMode mode;  // the run's: what `state` was made for
    const char* name;  // the input's, as given
    TextForm names;    // what --check shows it in
    TaggedReader reader;
    ModeEvents mode_events;  // into `state`; every call null for --check
    ModeState state;
    LogWriter* out;    // where the mode writes
    Marks marks;
    MarkList held;     // in parts: the marks of the buffer being filled
    long long messages;
    long long broken;  // broken frames
    // A log converted on the way.
    LogReader log;
    LogWriter tagged;
    std::uint8_t block[32 * 1024];
    std::uint8_t tagged_block[16 * 1024];
};

// Makes the seat's state for a run of `mode`, and answers whether memory
// was had for it (without, the seat reads nothing); gives it back.
bool make_seat_state(ReadingSeat& seat, ReadingMode mode);
void free_seat_state(ReadingSeat& seat);

// Starts the seat on an input named `name` (shown in `names`; a log where
// `from_log`), or on a part of it, in the mode its state was made for,
// writing to `out` with `marks`; the lines of --list begin with the name
// where `named_lines`.
void start_seat(ReadingSeat& seat, const char* name, TextForm names, bool from_log, LogWriter& out, const Marks& marks,
                bool named_lines = false);

// Reads the tagged bytes `source` gives, up to its end, and answers the
// read's error (errno or 0).
int seat_reads(ReadingSeat& seat, ByteSource source);

// Converts a log from `state` (its start, or a cut) with what `source`
// gives into the reader, and answers the read's error (errno or 0) and
// whether the conversion went on to the source's end (no Ctrl-Z).
struct LogPartEnd {
    int read_error;
    bool end_of_data;  // no Ctrl-Z ended it
};
LogPartEnd seat_converts(ReadingSeat& seat, const Settings& settings, const ConversionState& state, ByteSource source);

// The input ends here, or (`cut`) its part ends before a "#S" line, or
// before a part of a log.
void finish_seat(ReadingSeat& seat);
void cut_seat_before_frame(ReadingSeat& seat);

// Answers what a broken frame is, as --check writes it.
const char* broken_frame_text(BrokenFrame how);

}  // namespace talvern
