// Finding cuts: a forum heading's two lines read in windows of the file,
// and the notes of the ones found.
#include "convert/part_cuts.h"

#include <cstring>

#include "convert/resume_point.h"
#include "filter/heading_capture.h"

namespace talvern {

namespace {

// A cut is a resume point; its two lines are looked for this far back.
constexpr std::size_t kLookBack = 2 * (kLongestResumeLine + 1) + 2;
// The search reads this much first (most cuts lie in the first read), and
// a whole block at a time after that.
constexpr std::size_t kSearchBytes = std::size_t{16} * 1024;
static_assert(kSearchBytes > kLookBack && kSearchBytes <= kPartReadBytes, "search reads must move on");
// A log with no cut this far behind the first part's nominal end is
// converted as one stream: it has few forum headings or none, and looking
// further would only read it twice.
constexpr long long kFirstSearchBytes = 4ll << 20;

// Finds the first cut at or after `from`, reading from `from - kLookBack`
// (or `line_floor`, a line's start, where that is later) on, up to
// `limit`, into `block` of `block_bytes`, and no byte at or past
// `read_end` (a cut before it lies whole before it). Where none comes
// before the end of the log, the limit or `read_end`, or the file turns
// out shorter, the part runs to the end (and meets the file's new end
// itself); a failed read ends the input where it failed.
Cut find_cut(std::uint8_t* block, std::size_t block_bytes, const FileSource& file, long long from, long long line_floor,
             long long limit, long long read_end) {
    long long window = from - static_cast<long long>(kLookBack);
    if (window < line_floor) window = line_floor;
    const long long stop = read_end < file.end ? read_end : file.end;
    std::size_t read_bytes = kSearchBytes < block_bytes ? kSearchBytes : block_bytes;
    for (;; read_bytes = block_bytes) {
        const long long left = stop - window;
        if (left <= 0 || window > limit) return Cut{file.end, {}, 0, false};
        const std::size_t want = left < static_cast<long long>(read_bytes) ? static_cast<std::size_t>(left) : read_bytes;
        const long got = file.read_at(file.context, block, want, window);
        if (got < 0) return Cut{window, {}, static_cast<int>(-got), false};
        const std::uint8_t* start = block;
        const std::uint8_t* end = start + got;
        // A forum heading's opening behind an LF; its cut lies behind its
        // own LF. Only cuts whose two lines lie whole in this window count:
        // the next window starts kLookBack before this one's end. A heading
        // that opens more than a longest line before `from` ends before it.
        const long long skip = from - window - static_cast<long long>(kLongestResumeLine + 1);
        const std::uint8_t* p = start + (skip > 1 ? (skip < got ? skip : got) : 1);
        while (p < end) {
            const auto* dash = static_cast<const std::uint8_t*>(
                std::memchr(p, kForumHeadingOpening[0], static_cast<std::size_t>(end - p)));
            if (!dash) break;
            p = dash + 1;
            if (dash[-1] != 0x0A || dash + 1 >= end || dash[1] != kForumHeadingOpening[1]) continue;
            const std::size_t room = static_cast<std::size_t>(end - dash);
            const auto* lf = static_cast<const std::uint8_t*>(
                std::memchr(dash, 0x0A, room < kLongestResumeLine + 1 ? room : kLongestResumeLine + 1));
            if (!lf) continue;
            const long long cut = window + (lf + 1 - start);
            if (cut < from) continue;
            // The line before: from the LF before it, or the log's start.
            const std::uint8_t* before = dash - 1;
            const std::uint8_t* floor = start + (dash - 1 - start > static_cast<long>(kLongestResumeLine)
                                                     ? dash - 1 - start - static_cast<long>(kLongestResumeLine)
                                                     : 0);
            while (before > floor && before[-1] != 0x0A) --before;
            const bool found_start = (before > start && before[-1] == 0x0A) || (before == start && window == line_floor);
            Cut found{cut, {}, 0, true};
            if (found_start && is_resume_point(before, dash, lf, found.state)) return found;
        }
        if (static_cast<std::size_t>(got) < want || window + got >= stop) return Cut{file.end, {}, 0, false};
        window += got - static_cast<long long>(kLookBack);
    }
}

CutNote& note_of(CutNotes& notes, long long boundary) { return notes.notes[boundary % kCutNotes]; }

// The answer that stands at `boundary`, or null.
const NoteAnswer* standing(const CutNote& note, long long boundary) {
    const long long decided = note.decided.load(std::memory_order_acquire);
    if (decided == 2 * boundary) return &note.own;
    if (decided == 2 * boundary + 1) return &note.before;
    return nullptr;
}

// Offers the answer written on one side; answers the one that stands.
const NoteAnswer& offer(CutNote& note, long long boundary, bool before) {
    long long seen = note.decided.load(std::memory_order_acquire);
    while (seen < 2 * boundary) {
        if (note.decided.compare_exchange_weak(seen, 2 * boundary + (before ? 1 : 0), std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
            return before ? note.before : note.own;
        }
    }
    return seen == 2 * boundary ? note.own : note.before;
}

// The part before's side: written by the one part that takes it (two take
// it only where the file changed under them); null where another has.
const NoteAnswer* offer_before(CutNotes& notes, long long boundary, const NoteAnswer& answer) {
    CutNote& note = note_of(notes, boundary);
    long long taken = note.before_taken.load(std::memory_order_relaxed);
    if (taken >= boundary || !note.before_taken.compare_exchange_strong(taken, boundary, std::memory_order_relaxed)) {
        return standing(note, boundary);
    }
    note.before = answer;
    return &offer(note, boundary, true);
}

// `cut`, the first at or behind the start of cell `boundary`, found by
// part `part`'s reader, is the first at or behind every cell's start up to
// its own cell's: offered for those within kFarNotes of the part.
void offer_far(const FileCells& cells, CutNotes& notes, long long part, long long boundary, const Cut& cut) {
    long long last = (cut.at - cells.file.start) / cells.cell_bytes;
    if (last > cells.cells - 1) last = cells.cells - 1;
    if (last > part + 1 + kFarNotes) last = part + 1 + kFarNotes;
    for (long long b = boundary + 1; b <= last; ++b) offer_before(notes, b, NoteAnswer{cut, false});
}

// The answer at `boundary` for the part before it: the one that stands,
// else read for, offered, and then the one that stands.
// The answer at `boundary` for the part before it: the one that stands,
// else read for, offered, and then the one that stands (`mine` holds what
// was read).
const NoteAnswer& answer_before(LogPart& p, long long boundary, std::uint8_t* block, std::size_t block_bytes,
                                NoteAnswer& mine) {
    CutNotes& notes = *p.notes;
    if (const NoteAnswer* stands = standing(note_of(notes, boundary), boundary)) return *stands;
    const FileCells& cells = *p.cells;
    // Not behind the part's start: what it has read is its own, and a read
    // that fails ends it there.
    mine = NoteAnswer{find_cut(block, block_bytes, cells.file, cell_start(cells, boundary), p.start, cells.file.end,
                               cells.file.end),
                      false};
    const NoteAnswer* stands = offer_before(notes, boundary, mine);
    if (stands == &note_of(notes, boundary).before && mine.cut.error == 0) offer_far(cells, notes, p.part, boundary, mine.cut);
    return stands ? *stands : mine;
}

// Where the part ends: the first cut at or behind the next cell's start,
// from the notes where the parts behind left it, else read for (and left
// for them). Its state is the next part's business.
void find_end(LogPart& p, std::uint8_t* block, std::size_t block_bytes) {
    const FileCells& cells = *p.cells;
    Cut& end = p.end;
    end.at = cells.file.end;
    end.error = 0;
    end.found = false;
    NoteAnswer mine;
    for (long long b = p.part + 1; b < cells.cells; ++b) {
        const NoteAnswer& answer = answer_before(p, b, block, block_bytes, mine);
        if (answer.none_in_cell) continue;
        end.at = answer.cut.at;
        end.error = answer.cut.error;
        end.found = answer.cut.found;
        break;
    }
    // A read that failed behind what is read already fails where the
    // reading is.
    if (end.at < p.source.position) end.at = p.source.position;
    p.end_known = true;
    p.source.end = end.at;
    p.source.error_at_end = end.error;
}

}  // namespace

void clear_cut_notes(CutNotes& notes) {
    for (CutNote& note : notes.notes) {
        note.decided.store(-1, std::memory_order_relaxed);
        note.before_taken.store(-1, std::memory_order_relaxed);
    }
}

LogPart first_log_part(const FileCells& cells, CutNotes& notes, std::uint8_t* block, std::size_t block_bytes) {
    const FileSource& file = cells.file;
    LogPart p{&cells, &notes, 0, file.start, ConversionState{}, Cut{}, true, PartSource{}};
    const long long from = cell_end(cells, 0);
    Cut end = find_cut(block, block_bytes, file, from, file.start, from + kFirstSearchBytes, file.end);
    if (end.found && cells.cells > 1) {
        offer_before(notes, 1, NoteAnswer{end, false});
        offer_far(cells, notes, 0, 1, end);
    }
    if (end.at < p.start) end.at = p.start;
    p.end = end;
    p.source = PartSource{&file, p.start, end.at, end.error, false};
    return p;
}

LogPart open_log_part(const FileCells& cells, CutNotes& notes, long long part, std::uint8_t* block,
                      std::size_t block_bytes) {
    const FileSource& file = cells.file;
    const long long from = cell_start(cells, part);
    const long long to = cell_end(cells, part);
    // Empty unless a cut is found in the cell.
    LogPart p{&cells, &notes, part, to, ConversionState{}, Cut{to, {}, 0, true}, true, PartSource{&file, to, to, 0, false}};
    CutNote& note = note_of(notes, part);
    const NoteAnswer* stands = standing(note, part);
    if (!stands) {
        const Cut own = find_cut(block, block_bytes, file, from, file.start, to, to);
        // Whatever else (none found, the file shorter): no cut in the cell.
        const bool in_cell = own.error || (own.found && own.at < to);
        note.own = NoteAnswer{in_cell ? own : Cut{to, {}, 0, false}, !in_cell};
        stands = &offer(note, part, false);
    }
    const NoteAnswer& answer = *stands;
    if (answer.cut.error) {
        const long long at = answer.cut.at > from ? answer.cut.at : from;
        p.start = at;
        p.end = Cut{at, {}, answer.cut.error, false};
        p.source = PartSource{&file, at, at, answer.cut.error, false};
        return p;
    }
    if (answer.none_in_cell || !answer.cut.found || answer.cut.at >= to) return p;
    p.start = answer.cut.at;
    p.state = answer.cut.state;
    p.end_known = false;
    p.source = PartSource{&file, p.start, to, 0, false};
    return p;
}

long read_log_part_bytes(void* context, std::uint8_t* into, std::size_t capacity) {
    auto& p = *static_cast<LogPart*>(context);
    // The end is found before the reading passes the first byte a search
    // for it reads, so that a read of it that fails ends the part there.
    if (!p.end_known &&
        p.source.end - p.source.position < static_cast<long long>(capacity) + static_cast<long long>(kLookBack)) {
        const long long next = p.part + 1;
        // The reader of the part behind has most likely begun by the time
        // the bytes up to there are read, and left its start in the notes:
        // they are read first where it has not yet.
        long long sure = p.source.end - static_cast<long long>(kLookBack);
        if (sure < p.start) sure = p.start;
        if (next < p.cells->cells && p.source.position < sure && !standing(note_of(*p.notes, next), next)) {
            const long long own = sure - p.source.position;
            return read_part(&p.source, into, own < static_cast<long long>(capacity) ? static_cast<std::size_t>(own) : capacity);
        }
        // The reader's block is all read when it asks for more: the search
        // may use it.
        find_end(p, into, capacity);
    }
    return read_part(&p.source, into, capacity);
}

Cut first_cut_from(const FileSource& file, long long from, std::uint8_t* block, std::size_t block_bytes) {
    return find_cut(block, block_bytes, file, from, file.start, file.end, file.end);
}

}  // namespace talvern
