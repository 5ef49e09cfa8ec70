// Marks written: numbers from the totals, mbox's blank lines and
// Message-IDs.
#include "export/marks.h"

#include <cstring>

namespace talvern {

namespace {

// Answers how often the key came before in the run, or -1 where the table
// is full.
long count_of(OutputTotals& t, std::uint64_t key) {
    if (key == 0) key = 1;
    std::size_t i = static_cast<std::size_t>(key) & (kMessageIdSlots - 1);
    for (;;) {
        MessageIdSlot& slot = t.ids[i];
        if (slot.key == key) return static_cast<long>(slot.count++);
        if (slot.key == 0) {
            if (t.ids_used >= kMessageIdSlots / 4 * 3) return -1;
            ++t.ids_used;
            slot.key = key;
            slot.count = 1;
            return 0;
        }
        i = (i + 1) & (kMessageIdSlots - 1);
    }
}

// Puts the mark's text at `into` (kMarkRoom bytes) and answers its length.
// The longest text: "Message-ID: <" KEY ".n" M "@" DOMAIN ">" LF.
static_assert(13 + 16 + 2 + kMaxDecimalBytes + 1 + (sizeof kMailDomain - 1) + 2 <= kMarkRoom, "a mark's text fits its room");

std::size_t mark_text(const Mark& mark, OutputTotals& t, std::uint8_t* into) {
    char* const start = reinterpret_cast<char*>(into);
    char* at = start;
    const auto put = [&at](const char* text, std::size_t n) {
        std::memcpy(at, text, n);
        at += n;
    };
    switch (mark.kind) {
    case MarkKind::line:
        at += put_decimal(t.lines + mark.value, at);
        break;
    case MarkKind::log_line:
        at += put_decimal(t.log_lines + mark.value, at);
        break;
    case MarkKind::separator:
        if (t.messages + mark.value > 1) put("\n", 1);
        break;
    case MarkKind::message_id: {
        // "Message-ID: <KEY@DOMAIN>", KEY in 16 hex digits; the same message
        // read again in one run gets ".N", its Nth time; past what the table
        // holds, ".nM", M its number in the run.
        static const char hex[] = "0123456789abcdef";
        put("Message-ID: <", 13);
        for (int k = 0; k < 16; ++k) *at++ = hex[(mark.key >> (60 - 4 * k)) & 15];
        const long seen = count_of(t, mark.key);
        if (seen > 0) {
            put(".", 1);
            at += put_decimal(seen + 1, at);
        } else if (seen < 0) {
            put(".n", 2);
            at += put_decimal(t.messages + mark.value, at);
        }
        put("@", 1);
        put(kMailDomain, sizeof kMailDomain - 1);
        put(">\n", 2);
        break;
    }
    }
    return static_cast<std::size_t>(at - start);
}

void write_mark(LogWriter& out, const Mark& mark, OutputTotals& t) {
    std::uint8_t text[kMarkRoom];
    write_raw(out, text, mark_text(mark, t, text));
}

}  // namespace

void start_totals(OutputTotals& totals, MessageIdSlot* ids) {
    totals = OutputTotals{0, 0, 0, 0, ids};
    if (ids) std::memset(ids, 0, kMessageIdSlots * sizeof *ids);
}

void put_mark(Marks& marks, LogWriter& out, MarkKind kind, long long value, std::uint64_t key) {
    Mark mark{0, kind, value, key};
    if (!marks.list) {
        write_mark(out, mark, *marks.totals);
        return;
    }
    // A full list goes out with its buffer. Still full, the writer failed
    // (its bytes go nowhere) or holds nothing the marks could be in.
    if (marks.list->count == kMarksPerBuffer) {
        flush_writer(out);
        if (marks.list->count == kMarksPerBuffer) marks.list->count = 0;
    }
    // The mark's room, in the buffer (which holds more than a room).
    Span room = begin_span<kMarkRoom>(out);
    std::memset(room.at, ' ', kMarkRoom);
    room.at += kMarkRoom;
    mark.at = static_cast<std::uint32_t>(room.start - out.buffer);
    end_span(out, room);
    marks.list->marks[marks.list->count++] = mark;
}

void write_marked(LogWriter& out, const std::uint8_t* bytes, std::size_t n, const MarkList& list, OutputTotals& totals) {
    std::size_t done = 0;
    for (int k = 0; k < list.count; ++k) {
        const Mark& mark = list.marks[k];
        write_raw(out, bytes + done, mark.at - done);
        write_mark(out, mark, totals);
        done = mark.at + kMarkRoom;
    }
    write_raw(out, bytes + done, n - done);
}

int marked_runs(std::uint8_t* bytes, std::size_t n, const MarkList& list, OutputTotals& totals, ByteRun* runs) {
    int count = 0;
    std::size_t done = 0;
    for (int k = 0; k < list.count; ++k) {
        const Mark& mark = list.marks[k];
        // The bytes before the mark and its text are one run.
        const std::size_t end = mark.at + mark_text(mark, totals, bytes + mark.at);
        if (end > done) runs[count++] = ByteRun{bytes + done, end - done};
        done = mark.at + kMarkRoom;
    }
    if (n > done) runs[count++] = ByteRun{bytes + done, n - done};
    return count;
}

}  // namespace talvern
