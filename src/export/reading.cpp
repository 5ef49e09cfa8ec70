// One input through the reader into the mode's output.
#include "export/reading.h"

#include <cstdio>
#include <cstring>

#include "convert/conversion.h"

namespace talvern {

namespace {

void put_text(LogWriter& out, const char* text) { write_raw(out, text, std::strlen(text)); }

// The reader's events go to the mode, and are counted on the way.
void begun(void* context, const TaggedMessage& message) {
    ReadingWork& w = *static_cast<ReadingWork*>(context);
    ++w.result.messages;
    w.mode_events.begin(w.mode_events.context, message);
}

void line(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
    ReadingWork& w = *static_cast<ReadingWork*>(context);
    w.mode_events.line(w.mode_events.context, kind, bytes, n, ends);
}

void ended(void* context, const TaggedMessage& message, bool closed) {
    ReadingWork& w = *static_cast<ReadingWork*>(context);
    w.mode_events.end(w.mode_events.context, message, closed);
}

void broken(void* context, BrokenFrame how, long long at) {
    ReadingWork& w = *static_cast<ReadingWork*>(context);
    ++w.result.broken;
    if (w.mode != ReadingMode::check) return;
    char number[32];
    std::snprintf(number, sizeof number, ":%lld: ", at);
    put_text(*w.out, w.name);
    put_text(*w.out, number);
    put_text(*w.out, broken_frame_text(how));
    put_text(*w.out, "\n");
}

void no_begin(void*, const TaggedMessage&) {}
void no_line(void*, MessageLine, const std::uint8_t*, std::size_t, bool) {}
void no_end(void*, const TaggedMessage&, bool) {}
void no_broken(void*, BrokenFrame, long long) {}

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

void start_reading(ReadingWork& work, ReadingMode mode, LogWriter& out) {
    work.mode = mode;
    work.out = &out;
    switch (mode) {
    case ReadingMode::check:
        work.mode_events = TaggedEvents{nullptr, no_begin, no_line, no_end, no_broken};
        break;
    case ReadingMode::list:
        start_listing(work.listing, out);
        work.mode_events = listing_events(work.listing);
        break;
    case ReadingMode::json:
        work.mode_events = json_lines_events(work.json);
        break;
    case ReadingMode::mbox:
        start_mbox(work.mbox, out, work.body, work.ids);
        work.mode_events = mbox_events(work.mbox);
        break;
    }
}

ReadingResult read_input(ReadingWork& work, const ReadingInput& input, const Settings& settings) {
    work.name = input.name;
    work.result = ReadingResult{0, 0, 0};
    if (work.mode == ReadingMode::json) start_json_lines(work.json, *work.out, input.name, !input.tagged);
    // --check and --list read no text.
    const bool text = work.mode == ReadingMode::json || work.mode == ReadingMode::mbox;
    start_tagged_reader(work.reader, TaggedEvents{&work, begun, text ? line : nullptr, ended, broken});
    if (input.tagged) {
        for (;;) {
            const long got = input.source.read(input.source.context, work.block, sizeof work.block);
            if (got < 0) {
                work.result.read_error = static_cast<int>(-got);
                break;
            }
            if (got == 0) break;
            read_tagged_bytes(work.reader, work.block, static_cast<std::size_t>(got));
        }
    } else {
        work.log = make_log_reader(input.source, work.block, sizeof work.block);
        work.tagged = make_log_writer(ByteSink{into_reader, &work.reader}, work.tagged_block, sizeof work.tagged_block);
        convert_log(settings, work.log, work.tagged);
        work.result.read_error = work.log.read_error;
    }
    finish_tagged_reader(work.reader);
    if (work.mode == ReadingMode::check) {
        char count[64];
        std::snprintf(count, sizeof count, ": %lld message%s\n", work.result.messages, work.result.messages == 1 ? "" : "s");
        put_text(*work.out, input.name);
        put_text(*work.out, count);
    }
    return work.result;
}

}  // namespace talvern
