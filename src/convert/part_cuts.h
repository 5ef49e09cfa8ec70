// Where a log in a file is cut into parts.
//
// A cut is a resume point (resume_point.h): the byte behind a forum
// heading's LF, where the conversion's state is known from the heading and
// the line before it. The log is laid out in cells (io/file_source.h):
// part p runs from the first cut at or behind its cell's start (part 0
// from the log's start) to the first cut at or behind its cell's end, or
// to the log's end. A cell with no cut in it makes an empty part.
//
// The first cut at or behind a cell's start is one part's start and the
// part before's end. Whichever of the two readers looks for it first
// leaves what it found in the notes (CutNotes) for the other, which then
// reads no byte for it; only two readers that look at the same moment both
// search. A part's reader looks for its start as it begins, and for its
// end only as its reading comes near the cell's end, so that the part
// behind it has long since begun and left its start in the notes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/conversion_state.h"
#include "io/file_source.h"
#include "parts/part_pool.h"

namespace talvern {

// The nominal size of a part (a cell's): about what runs from one cut to
// the first cut 256 KiB behind it in a log of many forum headings, so that
// a part's search for its cut costs little beside its conversion.
constexpr std::size_t kPartBytes = std::size_t{288} * 1024;
// Parts are read this much at a time.
constexpr std::size_t kPartReadBytes = std::size_t{64} * 1024;

struct Cut {
    long long at;           // the byte behind a heading's LF, or where the input ends
    ConversionState state;  // the conversion's state at a cut
    int error;              // errno of a read that failed at `at`, or 0
    bool found;             // false: the part is the last
};

// A part's end searched for in the log may be left in the notes for the
// cells up to this many behind the part's own.
constexpr long long kFarNotes = 16;
// A part starts only once the part kSlots before it is out
// (parts/part_pool.h), so the note of boundary b (the start of cell b) is
// read and written only by parts from b - 1 - kFarNotes to b, all of them
// begun after every user of boundary b - kCutNotes is out: one note in
// kCutNotes is each boundary's, in turn.
constexpr int kCutNotes = kSlots + 1 + static_cast<int>(kFarNotes);

// What a reader found at a boundary: the first cut at or behind it (not
// found: none up to the log's end), or a failed read (`cut.error`), or
// that no cut lies before the next cell's start.
struct NoteAnswer {
    Cut cut;
    bool none_in_cell;
};

// One boundary's note. Its own part's reader and the part before's each
// write their answer on their side, then offer it; the first offer stands
// for both (a read that failed on one side while the other read the same
// bytes first stands for nothing), so that the two agree without waiting
// for one another.
struct CutNote {
    std::atomic<long long> decided;       // 2b: boundary b's own answer stands; 2b + 1: the one from before
    std::atomic<long long> before_taken;  // the last boundary whose `before` a part took to write, or -1
    NoteAnswer own;     // written by boundary b's part before its offer, read once `decided` says so
    NoteAnswer before;  // written by the part before that took it, likewise
};

struct CutNotes {
    CutNote notes[kCutNotes];
};

// Before any part is read.
void clear_cut_notes(CutNotes& notes);

// A part of a log laid out in cells, as its reader knows it: where it
// starts, with the state there, and where it ends once that is known.
struct LogPart {
    const FileCells* cells;
    CutNotes* notes;
    long long part;
    long long start;
    ConversionState state;  // at the start
    Cut end;                // once `end_known`
    bool end_known;
    PartSource source;      // its bytes, up to the cell's end until the end is known
};

// Part 0: from the log's start to the first cut at or behind its cell's
// end, looked for within 4 MiB of it only (a log with none there is
// converted as one stream, and then `end.found` is false), reading with
// `block` of `block_bytes` (at least kPartReadBytes / 4).
LogPart first_log_part(const FileCells& cells, CutNotes& notes, std::uint8_t* block, std::size_t block_bytes);

// Part `part` (above 0): its start found, from the notes or the bytes of
// its cell; its end is found as it is read (read_log_part_bytes).
LogPart open_log_part(const FileCells& cells, CutNotes& notes, long long part, std::uint8_t* block,
                      std::size_t block_bytes);

// A ByteSource's read of a LogPart (`context`): its bytes up to its end,
// which it finds (into `into`, of `capacity`, at least kPartReadBytes / 4)
// when the read would reach its cell's end.
long read_log_part_bytes(void* context, std::uint8_t* into, std::size_t capacity);

// Answers whether the part holds no byte (its cell holds no cut).
inline bool log_part_empty(const LogPart& part) { return part.end_known && part.end.found && part.start == part.end.at; }

// Answers whether a part runs to the log's end: nothing behind it is read.
inline bool is_last_part(const LogPart& part) {
    return part.end_known && (!part.end.found || part.end.at >= part.cells->file.end);
}

// Answers whether the part was read up to its cut, for the next part to go
// on from there (the reader's own end aside: a Ctrl-Z, a failed read).
inline bool read_to_its_cut(const LogPart& part) { return part.end_known && part.end.found && part.source.reached_end; }

// The first cut at or behind `from` in `file`, reading with `block` of
// `block_bytes` (at least kPartReadBytes / 4); not found where none comes
// before the log's end.
Cut first_cut_from(const FileSource& file, long long from, std::uint8_t* block, std::size_t block_bytes);

}  // namespace talvern
