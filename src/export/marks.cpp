// Marks written: numbers from the totals, mbox's blank lines and
// Message-IDs.
#include "export/marks.h"

#include <cstdio>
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

void write_mark(LogWriter& out, const Mark& mark, OutputTotals& t) {
    switch (mark.kind) {
    case MarkKind::line:
        write_number(out, t.lines + mark.value);
        return;
    case MarkKind::log_line:
        write_number(out, t.log_lines + mark.value);
        return;
    case MarkKind::separator:
        if (t.messages + mark.value > 1) write_raw(out, "\n", 1);
        return;
    case MarkKind::message_id: {
        // The same message read again in one run: a counter tells them apart.
        const long seen = count_of(t, mark.key);
        const auto key = static_cast<unsigned long long>(mark.key);
        char line[96];
        int n;
        if (seen == 0) {
            n = std::snprintf(line, sizeof line, "Message-ID: <%016llx@%s>\n", key, kMailDomain);
        } else if (seen > 0) {
            n = std::snprintf(line, sizeof line, "Message-ID: <%016llx.%ld@%s>\n", key, seen + 1, kMailDomain);
        } else {
            // More messages than the table holds: the message's place in the run.
            n = std::snprintf(line, sizeof line, "Message-ID: <%016llx.n%lld@%s>\n", key, t.messages + mark.value, kMailDomain);
        }
        write_raw(out, line, static_cast<std::size_t>(n));
        return;
    }
    }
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
    mark.at = static_cast<std::uint32_t>(out.used);
    marks.list->marks[marks.list->count++] = mark;
}

void write_marked(LogWriter& out, const std::uint8_t* bytes, std::size_t n, const MarkList& list, OutputTotals& totals) {
    std::size_t done = 0;
    for (int k = 0; k < list.count; ++k) {
        const Mark& mark = list.marks[k];
        write_raw(out, bytes + done, mark.at - done);
        done = mark.at;
        write_mark(out, mark, totals);
    }
    write_raw(out, bytes + done, n - done);
}

}  // namespace talvern
