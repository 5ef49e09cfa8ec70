// The reading of an input in parts: the job's parts and pieces.
#include "export/reading_parts.h"

#include <new>

namespace talvern {

namespace {

// In a tagged file a "#S" line is seldom more than a message away: the
// search for a cut reads little at a time.
constexpr std::size_t kCutReadBytes = 4096;

std::uint8_t* buffer_of(void* context, int buffer) {
    auto& r = *static_cast<ReadingParts*>(context);
    return r.storages[buffer / kPartBuffers]->output[buffer % kPartBuffers];
}

MarkList& marks_of(ReadingParts& r, int buffer) { return r.storages[buffer / kPartBuffers]->piece_marks[buffer % kPartBuffers]; }

// A part of a tagged file: from its "#S" line up to the next part's, or
// to the end.
PartEnd read_tagged_part(ReadingParts& r, ReadingSeat& seat, long long part) {
    const TaggedRange range = find_tagged_range(r.cells, part, seat.block, kCutReadBytes);
    const bool last = part == r.cells.cells - 1;
    PartSource source{&r.file, range.start, range.end, range.error, false};
    const int error = seat_reads(seat, ByteSource{read_part, &source});
    // Read to the cut, the next part goes on; else the input ended here. A
    // "#S" follows where the part ends before the file does (the parts
    // behind one that runs to the end are empty).
    const bool goes_on = error == 0 && source.reached_end && !last;
    if (goes_on && range.end < r.file.end) {
        cut_seat_before_frame(seat);
    } else {
        finish_seat(seat);
    }
    return PartEnd{error, goes_on};
}

// A part of a log, converted on the way: no message is open at its cuts.
// An empty one passes the turn on.
PartEnd read_log_part(ReadingParts& r, ReadingSeat& seat, long long part) {
    LogPart own = part == 0 ? r.first_log_part : open_log_part(r.cells, r.notes, part, seat.block, sizeof seat.block);
    if (log_part_empty(own)) {
        const bool goes_on = !is_last_part(own);
        if (!goes_on) finish_seat(seat);
        return PartEnd{0, goes_on};
    }
    const LogPartEnd end = seat_converts(seat, *r.settings, own.state, ByteSource{read_log_part_bytes, &own});
    // The next part goes on from here only when this one read up to its
    // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
    const bool goes_on = read_to_its_cut(own) && end.end_of_data && !is_last_part(own);
    if (!goes_on) finish_seat(seat);
    return PartEnd{end.read_error, goes_on};
}

PartEnd run_part(void* context, int seat_at, long long part, LogWriter& writer) {
    auto& r = *static_cast<ReadingParts*>(context);
    ReadingSeat& seat = r.storages[seat_at]->seat;
    seat.held.count = 0;
    start_seat(seat, r.name, r.names, !r.tagged, writer, Marks{nullptr, &seat.held}, r.named_lines);
    const PartEnd end = r.tagged ? read_tagged_part(r, seat, part) : read_log_part(r, seat, part);
    r.counts[part % kSlots] = PartCounts{seat.reader.line, seat.reader.log_line, seat.messages, seat.broken};
    return end;
}

// The marks of the buffer filled so far go with it.
void handing_over(void* context, int seat, int buffer) {
    auto& r = *static_cast<ReadingParts*>(context);
    MarkList& held = r.storages[seat]->seat.held;
    MarkList& list = marks_of(r, buffer);
    for (int k = 0; k < held.count; ++k) list.marks[k] = held.marks[k];
    list.count = held.count;
    held.count = 0;
}

// A piece goes out from its own buffer where the output takes runs, its
// marks' texts in their rooms; else through the output's block.
long write_piece(void* context, int buffer, std::size_t bytes) {
    auto& r = *static_cast<ReadingParts*>(context);
    MarkList& list = marks_of(r, buffer);
    LogWriter& out = *r.out;
    if (out.sink.write_runs && flush_writer(out)) {
        static_assert(2 * kMarksPerBuffer + 1 <= kMaxByteRuns, "a piece is written in one go");
        ByteRun runs[2 * kMarksPerBuffer + 1];
        const int count = marked_runs(buffer_of(context, buffer), bytes, list, *r.totals, runs);
        const long written = count ? out.sink.write_runs(out.sink.context, runs, count) : 0;
        if (written < 0) out.write_error = static_cast<int>(-written);
    } else {
        write_marked(out, buffer_of(context, buffer), bytes, list, *r.totals);
    }
    list.count = 0;
    return write_failed(out) ? -out.write_error : 0;
}

// The totals move on by each part that is out, before the next goes out.
void part_out(void* context, long long part) {
    auto& r = *static_cast<ReadingParts*>(context);
    const PartCounts& c = r.counts[part % kSlots];
    r.totals->lines += c.lines;
    r.totals->log_lines += c.log_lines;
    r.totals->messages += c.messages;
    r.messages += c.messages;
    r.broken += c.broken;
}

}  // namespace

PartSizes part_sizes_of(ReadingMode mode) {
    constexpr std::size_t KiB = 1024;
    switch (mode) {
    case ReadingMode::check:
    case ReadingMode::list:
        return PartSizes{256 * KiB, 256 * KiB, 64 * KiB, kMaxPoolStorages};
    case ReadingMode::json:
        // About 1.3 bytes of JSON a byte of a tagged file, 1.5 a byte of a log.
        return PartSizes{48 * KiB, 32 * KiB, 96 * KiB, kMaxPoolStorages};
    case ReadingMode::mbox:
        break;
    }
    // About 2 bytes of mbox a byte of a tagged file, 2.3 a byte of a log.
    // The run's Message-IDs take 1 MiB: twelve threads keep the peak under
    // 8 MiB (more hardly go faster: their work a byte is the limit).
    return PartSizes{40 * KiB, 24 * KiB, 96 * KiB, 12};
}

bool open_reading_parts(ReadingParts& parts, ReadingMode mode) {
    parts.storages[0] = &parts.first;
    parts.storage_count = 1;
    return make_seat_state(parts.first.seat, mode);
}

void close_reading_parts(ReadingParts& parts) {
    for (int k = 0; k < parts.storage_count; ++k) free_seat_state(parts.storages[k]->seat);
    for (int k = 1; k < parts.storage_count; ++k) delete parts.storages[k];
    parts.storage_count = 1;
}

PartsReading read_in_parts(ReadingParts& parts, ReadingMode mode, const char* name, bool tagged, const Settings& settings,
                           const FileSource& file, const PartSizes& sizes, int threads, LogWriter& out,
                           OutputTotals& totals) {
    ReadingParts& r = parts;
    r.mode = mode;
    r.name = name;
    r.tagged = tagged;
    r.settings = &settings;
    r.file = file;
    r.out = &out;
    r.totals = &totals;
    r.messages = 0;
    r.broken = 0;
    // Storage for every thread that can have it.
    if (threads > sizes.threads) threads = sizes.threads;
    const int wanted = threads < kMaxPoolStorages ? threads : kMaxPoolStorages;
    while (r.storage_count < wanted) {
        auto* storage = new (std::nothrow) ReadingStorage;
        if (storage && !make_seat_state(storage->seat, mode)) {
            delete storage;
            storage = nullptr;
        }
        if (!storage) break;
        r.storages[r.storage_count++] = storage;
    }
    if (threads > r.storage_count) threads = r.storage_count;
    for (int k = 0; k < r.storage_count; ++k) {
        for (MarkList& list : r.storages[k]->piece_marks) list.count = 0;
    }
    PartsReading result{true, 0, 0, 0, 0};
    if (threads < 2) return result;
    // The first part is found here: an input of one part is read whole,
    // as is a log with no cut near the first cell's end.
    r.cells = make_file_cells(file, tagged ? sizes.tagged_cell : sizes.log_cell);
    if (r.cells.cells < 2) return result;
    if (!tagged) {
        clear_cut_notes(r.notes);
        r.first_log_part = first_log_part(r.cells, r.notes, r.first.seat.block, sizeof r.first.seat.block);
        if (is_last_part(r.first_log_part)) return result;
    }
    PartsJob job;
    job.context = &r;
    job.storage_count = threads;
    job.worker_count = job.storage_count;
    job.writer_thread = false;
    job.buffer_bytes = sizes.piece < kReadingPieceBytes ? sizes.piece : kReadingPieceBytes;
    job.buffer = buffer_of;
    job.part_count = r.cells.cells;
    job.run_part = run_part;
    job.handing_over = handing_over;
    job.write = write_piece;
    job.part_out = part_out;
    const PartsOutcome outcome = run_parts(job, r.run);
    result.whole = false;
    result.messages = r.messages;
    result.broken = r.broken;
    result.read_error = outcome.read_error;
    result.write_error = outcome.write_error;
    return result;
}

}  // namespace talvern
