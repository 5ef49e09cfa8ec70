// The values of a message's output that depend on the output before it:
// its line in the input (counted from the input's start), and in mbox the
// blank line before every message but the run's first and its Message-ID
// (a counter where the same message came before in the run).
//
// Where one reader reads a whole input, a mark is written at once. Where
// an input is read in parts at the same time (reading_parts.h), a part's
// reader counts from the part's start and knows nothing of the parts
// before: its marks wait beside its output, and are written when the
// output goes out in order, with the totals of the parts before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/log_writer.h"

namespace talvern {

// The reserved domain of mbox's addresses and Message-IDs.
inline constexpr char kMailDomain[] = "talvern.invalid";

enum class MarkKind : std::uint8_t {
    line,        // a line of the tagged file: `value` from the start
    log_line,    // a line of the log it was made of: `value` from the start
    separator,   // before mbox message number `value`: a blank line but before the first
    message_id,  // the Message-ID header of mbox message number `value`, of `key`
};

struct Mark {
    std::uint32_t at;  // where it goes in its buffer
    MarkKind kind;
    long long value;
    std::uint64_t key;
};

// The Message-IDs given, for a counter where the same message comes again.
inline constexpr std::size_t kMessageIdSlots = std::size_t{1} << 16;

struct MessageIdSlot {
    std::uint64_t key;  // 0: free
    std::uint32_t count;
};

// What the output before knows: the lines of the input before (a reader
// counts from where it starts), and the run's mbox messages and
// Message-IDs.
struct OutputTotals {
    long long lines;
    long long log_lines;
    long long messages;
    std::size_t ids_used;
    MessageIdSlot* ids;  // kMessageIdSlots, the caller's (mbox only)
};

// The totals of a run's start; `ids` emptied (null where no Message-ID is
// written: the table's memory is never touched then).
void start_totals(OutputTotals& totals, MessageIdSlot* ids);

inline constexpr int kMarksPerBuffer = 128;

// Where a mark waits, the room for its text at its longest (a Message-ID
// with a message's number of 19 digits) is kept in its buffer, so that
// the text goes in place and the buffer is written around its rest.
inline constexpr std::size_t kMarkRoom = 80;

struct MarkList {
    Mark marks[kMarksPerBuffer];
    int count;
};

// Where a mode's marks go: written at once with `totals`, or (`list` set)
// kept for its writer's buffer.
struct Marks {
    OutputTotals* totals;
    MarkList* list;
};

// A mark at the writer's next byte.
void put_mark(Marks& marks, LogWriter& out, MarkKind kind, long long value, std::uint64_t key = 0);

// Writes `n` bytes of a buffer whose marks are `list`, each mark written
// with `totals` in its place.
void write_marked(LogWriter& out, const std::uint8_t* bytes, std::size_t n, const MarkList& list, OutputTotals& totals);

// The same as runs of the buffer itself: each mark's text put in its room,
// the rest of the room left out. Answers the number of runs (at most
// 2 * kMarksPerBuffer + 1, none empty).
int marked_runs(std::uint8_t* bytes, std::size_t n, const MarkList& list, OutputTotals& totals, ByteRun* runs);

}  // namespace talvern
