// One input through a reader, or readers of its parts, into the mode's
// output.
#include "export/reading.h"

#include <cstdio>
#include <cstring>

#include "io/shown_text.h"

namespace talvern {

namespace {

// The input as a stream, by the first seat.
ReadingResult read_whole(ReadingWork& work, const ReadingInput& input, const Settings& settings) {
    ReadingSeat& seat = work.parts.first.seat;
    start_seat(seat, input.name, work.names, !input.tagged, *work.out, Marks{&work.totals, nullptr},
               work.parts.named_lines);
    ReadingResult result{0, 0, 0};
    result.read_error = input.tagged ? seat_reads(seat, input.source)
                                     : seat_converts(seat, settings, ConversionState{}, input.source).read_error;
    finish_seat(seat);
    // The mbox's messages count on over the inputs that follow.
    work.totals.messages += seat.messages;
    result.messages = seat.messages;
    result.broken = seat.broken;
    return result;
}

}  // namespace

bool start_reading(ReadingWork& work, ReadingMode mode, LogWriter& out, int threads, TextForm names, bool named_lines) {
    work.mode = mode;
    work.names = names;
    work.out = &out;
    work.threads = threads;
    work.sizes = part_sizes_of(mode);
    start_totals(work.totals, mode == ReadingMode::mbox ? work.ids : nullptr);
    work.parts.names = names;
    work.parts.named_lines = named_lines;
    return open_reading_parts(work.parts, mode);
}

void finish_reading(ReadingWork& work) { close_reading_parts(work.parts); }

ReadingResult read_input(ReadingWork& work, const ReadingInput& input, const Settings& settings) {
    // Lines count from each input's start; the mbox's messages over all.
    work.totals.lines = 0;
    work.totals.log_lines = 0;
    ReadingResult result{0, 0, 0};
    bool whole = true;
    if (input.file) {
        const PartsReading parts = read_in_parts(work.parts, work.mode, input.name, input.tagged, settings, *input.file,
                                                 work.sizes, work.threads, *work.out, work.totals);
        whole = parts.whole;
        result = ReadingResult{parts.messages, parts.broken, parts.read_error};
        if (parts.write_error && !write_failed(*work.out)) work.out->write_error = parts.write_error;
    }
    if (whole) result = read_whole(work, input, settings);
    if (work.mode == ReadingMode::check) {
        char count[64];
        std::snprintf(count, sizeof count, ": %lld message%s\n", result.messages, result.messages == 1 ? "" : "s");
        write_shown_name(*work.out, input.name, work.names);
        write_raw(*work.out, count, std::strlen(count));
    }
    return result;
}

}  // namespace talvern
