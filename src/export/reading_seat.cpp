// A reader and its mode, fed tagged bytes or a log converted on the way.
#include "export/reading_seat.h"

#include <cassert>
#include <cstring>
#include <new>

#include "convert/conversion.h"
#include "export/json_lines.h"
#include "export/listing.h"
#include "export/mbox.h"
#include "io/shown_text.h"

namespace talvern {

namespace {

// The reader's events go to the mode, and are counted on the way.
void begun(void* context, const TaggedMessage& message) {
    ReadingSeat& s = *static_cast<ReadingSeat*>(context);
    ++s.messages;
    if (s.mode_events.begin) s.mode_events.begin(s.mode_events.context, message);
}

void line(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
    ReadingSeat& s = *static_cast<ReadingSeat*>(context);
    s.mode_events.line(s.mode_events.context, kind, bytes, n, ends);
}

void ended(void* context, const TaggedMessage& message, bool closed) {
    ReadingSeat& s = *static_cast<ReadingSeat*>(context);
    if (s.mode_events.end) s.mode_events.end(s.mode_events.context, message, closed);
}

// --check names every broken frame: "NAME:LINE: what".
void broken(void* context, BrokenFrame how, long long at) {
    ReadingSeat& s = *static_cast<ReadingSeat*>(context);
    ++s.broken;
    if (s.mode != ReadingMode::check) return;
    write_shown_name(*s.out, s.name, s.names);
    write_raw_text(*s.out, ":");
    put_mark(s.marks, *s.out, MarkKind::line, at);
    write_raw_text(*s.out, ": ");
    write_raw_text(*s.out, broken_frame_text(how));
    write_raw_text(*s.out, "\n");
}

// The conversion's output goes straight into the reader.
long into_reader(void* context, const std::uint8_t* bytes, std::size_t n) {
    read_tagged_bytes(*static_cast<TaggedReader*>(context), bytes, n);
    return 0;
}

}  // namespace

const char* broken_frame_text(BrokenFrame how) {
    switch (how) {
    case BrokenFrame::tag_line_in_text:
        return "a tag line inside a message's text (a log line beginning with \"#\" written without a blank before it?)";
    case BrokenFrame::not_closed:
        return "a frame opened here is not closed by \"#E\" before the end";
    case BrokenFrame::tag_line_outside:
        return "a tag line outside any frame";
    case BrokenFrame::opened_in_frame:
        return "\"#S\" inside a frame that is not closed";
    }
    return "";
}

bool make_seat_state(ReadingSeat& seat, ReadingMode mode) {
    seat.mode = mode;
    seat.state = ModeState{nullptr, nullptr, nullptr};
    switch (mode) {
    case ReadingMode::check:
        return true;
    case ReadingMode::list:
        return (seat.state.listing = new (std::nothrow) Listing) != nullptr;
    case ReadingMode::json:
        return (seat.state.json = new (std::nothrow) JsonLines) != nullptr;
    case ReadingMode::mbox:
        return (seat.state.mbox = new (std::nothrow) Mbox) != nullptr;
    }
    return false;
}

void free_seat_state(ReadingSeat& seat) {
    delete seat.state.listing;
    delete seat.state.json;
    delete seat.state.mbox;
    seat.state = ModeState{nullptr, nullptr, nullptr};
}

void start_seat(ReadingSeat& seat, const char* name, TextForm names, bool from_log, LogWriter& out, const Marks& marks,
                bool named_lines) {
    seat.name = name;
    seat.names = names;
    seat.out = &out;
    seat.marks = marks;
    seat.messages = 0;
    seat.broken = 0;
    switch (seat.mode) {
    case ReadingMode::check:
        seat.mode_events = ModeEvents{nullptr, nullptr, nullptr, nullptr};
        break;
    case ReadingMode::list:
        assert(seat.state.listing);
        start_listing(*seat.state.listing, out, named_lines ? name : nullptr, names);
        seat.mode_events = listing_events(*seat.state.listing);
        break;
    case ReadingMode::json:
        assert(seat.state.json);
        start_json_lines(*seat.state.json, out, marks, name, from_log);
        seat.mode_events = json_lines_events(*seat.state.json);
        break;
    case ReadingMode::mbox:
        assert(seat.state.mbox);
        start_mbox(*seat.state.mbox, out, marks);
        seat.mode_events = mbox_events(*seat.state.mbox);
        break;
    }
    // A mode that reads no text has the reader pass over it.
    start_tagged_reader(seat.reader, TaggedEvents{&seat, begun, seat.mode_events.line ? line : nullptr, ended, broken});
}

int seat_reads(ReadingSeat& seat, ByteSource source) {
    for (;;) {
        const long got = source.read(source.context, seat.block, sizeof seat.block);
        if (got < 0) return static_cast<int>(-got);
        if (got == 0) return 0;
        read_tagged_bytes(seat.reader, seat.block, static_cast<std::size_t>(got));
    }
}

LogPartEnd seat_converts(ReadingSeat& seat, const Settings& settings, const ConversionState& state, ByteSource source) {
    seat.log = make_log_reader(source, seat.block, sizeof seat.block);
    seat.tagged = make_log_writer(ByteSink{into_reader, &seat.reader}, seat.tagged_block, sizeof seat.tagged_block);
    convert_lines(settings, state, seat.log, seat.tagged);
    flush_writer(seat.tagged);
    return LogPartEnd{seat.log.read_error, seat.log.end == InputEnd::end_of_data};
}

void finish_seat(ReadingSeat& seat) { finish_tagged_reader(seat.reader); }

void cut_seat_before_frame(ReadingSeat& seat) { cut_tagged_reader(seat.reader); }

}  // namespace talvern
