// An input in a regular file read back in parts by several threads at
// once (parts/part_threads.h): a tagged file cut at "#S" lines
// (tagged/tagged_cuts.h), a log at its cuts (convert/part_cuts.h), each
// part read by a reader of its own into its mode, and the output written
// in order, with the marks (marks.h) that the parts before decide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "convert/part_cuts.h"
#include "parts/part_pool.h"
#include "parts/part_threads.h"
#include "export/marks.h"
#include "export/reading_seat.h"
#include "io/file_source.h"
#include "io/log_writer.h"
#include "tagged/tagged_cuts.h"

namespace talvern {

// How a mode reads an input in parts: the cells of a tagged file and of a
// log (a part's nominal size), the size of its output's pieces (at most
// kReadingPieceBytes), and the most threads.
struct PartSizes {
    std::size_t tagged_cell;
    std::size_t log_cell;
    std::size_t piece;
    int threads;
};
inline constexpr std::size_t kReadingPieceBytes = std::size_t{96} * 1024;

// A part's output (up to twice its bytes in mbox, more from a log) mostly
// fits one piece, so that a part behind the turn seldom waits for a
// buffer, and the pieces are few enough that handing them over costs
// little beside the reading. Where little is written (--check, --list),
// parts are larger: every claim and start of a part is a step under the
// lock of all threads.
PartSizes part_sizes_of(ReadingMode mode);

// One thread's storage: its reader and mode, and its buffers of the pool
// with the marks of each.
struct ReadingStorage {
    ReadingSeat seat;
    std::uint8_t output[kPartBuffers][kReadingPieceBytes];
    MarkList piece_marks[kPartBuffers];
};

// What a part counted, until it is out.
struct PartCounts {
    long long lines;
    long long log_lines;
    long long messages;
    long long broken;
};

// Who writes each field, and under what. "Set before start": written by
// the calling thread before the threads of a part start, and only read
// while they run (their start orders the writes before the reads).
struct ReadingParts {
    // The first thread's storage is here; the others' are taken from the
    // heap when a file is first read in parts, as many as there are
    // threads and as can be had with their seats' states (under a small
    // address-space limit, fewer threads read), and kept for the run. Each
    // storage is its thread's alone while it reads a part; its output
    // buffers go through the pool.
    ReadingStorage first;
    ReadingStorage* storages[kMaxPoolStorages];  // set before start
    int storage_count;                           // set before start
    PartsRun run;  // the driver's (part_threads.h says who writes what)
    // The input read now: all set before start.
    ReadingMode mode;
    const char* name;
    TextForm names;  // the run's, set once: the form `name` is shown in
    bool named_lines = false;  // the run's, set once: --list's lines begin with `name`
    bool tagged;
    const Settings* settings;
    FileSource file;
    FileCells cells;       // its layout: set before start, never changed
    LogPart first_log_part;  // a log's part 0: set before start
    CutNotes notes;          // a log's cuts found (convert/part_cuts.h says who writes what)
    // Of part p, at p % kSlots: written by the thread that read p (without a
    // lock, before its last piece goes into the pool), read under the pool's
    // lock once p's pieces are out (part_out); the slot is not reused before.
    PartCounts counts[kSlots];
    LogWriter* out;         // written to by whoever holds the pool's turn
    OutputTotals* totals;   // under the pool's lock (part_out), or by the turn's writer
    long long messages;     // of the parts out: under the pool's lock (part_out)
    long long broken;       // likewise
};

struct PartsReading {
    bool whole;  // one part: nothing read, read the input as a whole
    long long messages;
    long long broken;
    int read_error;
    int write_error;
};

// Makes `parts` ready for a run of `mode`: only the first storage at
// hand, its seat's state made; false where memory is short for it.
bool open_reading_parts(ReadingParts& parts, ReadingMode mode);

// Gives the other storages back, and every seat's state.
void close_reading_parts(ReadingParts& parts);

// Reads the input `name` (tagged, or a log converted with `settings`) in
// `file` in parts of `sizes` on up to `threads` threads, into `out`,
// its marks with `totals` (whose lines count from the input's start).
PartsReading read_in_parts(ReadingParts& parts, ReadingMode mode, const char* name, bool tagged, const Settings& settings,
                           const FileSource& file, const PartSizes& sizes, int threads, LogWriter& out,
                           OutputTotals& totals);

}  // namespace talvern
