// Buffered output. A line end written as text goes out as the writer's
// setting has it (CR LF, or LF); no other byte is changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/line.h"
#include "sys/console.h"
#include "sys/descriptors.h"

namespace talvern {

// Where written bytes go. `write` takes all `n` bytes and answers 0, or
// -errno when they could not be written (as sources answer a failure).
//
// A sink that writes on a thread of its own takes the writer's buffer
// instead of its bytes: `hand_over` keeps the `n` bytes of `full` and
// answers an empty buffer of the same size, with `*error` set to the errno
// of a write that failed (or 0); `drain` waits until everything handed over
// is written and answers 0 or -errno. Both are null for other sinks.
// `write_runs`, where it is set, takes all bytes of `count` runs (1 to
// kMaxByteRuns) at once, as `write` would one after another.
struct ByteSink {
    long (*write)(void* context, const std::uint8_t* bytes, std::size_t n);
    void* context;
    std::uint8_t* (*hand_over)(void* context, std::uint8_t* full, std::size_t n, int* error) = nullptr;
    long (*drain)(void* context) = nullptr;
    long (*write_runs)(void* context, const ByteRun* runs, int count) = nullptr;
};

// How a writer ends the lines written as text: CR LF (the tagged file's
// and the filter's convention), or LF.
enum class LineEnds : std::uint8_t { crlf, lf };

// How text for a person or a program ends its lines on this system: LF on
// Unix, CR LF on Windows.
inline LineEnds system_line_ends() { return sys_text_lines_end_in_crlf() ? LineEnds::crlf : LineEnds::lf; }

// The most that one span (below) may hold.
constexpr std::size_t kMaxSpanBytes = 2048;

struct LogWriter {
    ByteSink sink;
    std::uint8_t* buffer;  // caller's storage, at least one byte
    std::size_t capacity;
    std::size_t used;
    std::uint8_t last_flushed;  // last byte handed to the sink, LF before any
    int write_error;            // errno of the first failed write, or 0
    LineEnds line_ends;         // of the text written (write_text, write_bytes, write_byte)
    std::uint8_t spare[kMaxSpanBytes];  // a span's room when the buffer is smaller
};

// Answers a writer over `buffer`, nothing written yet.
LogWriter make_log_writer(ByteSink sink, std::uint8_t* buffer, std::size_t capacity, LineEnds line_ends = LineEnds::crlf);

// After a failed write every later write is dropped.
inline bool write_failed(const LogWriter& writer) { return writer.write_error != 0; }

// Writes bytes as they are, with no line-end conversion.
void write_raw_in_parts(LogWriter& writer, const std::uint8_t* bytes, std::size_t n);
inline void write_raw(LogWriter& writer, const void* bytes, std::size_t n) {
    if (writer.capacity - writer.used >= n) {  // the usual case: it fits
        std::memcpy(writer.buffer + writer.used, bytes, n);
        writer.used += n;
    } else {
        write_raw_in_parts(writer, static_cast<const std::uint8_t*>(bytes), n);
    }
}

// Writes a NUL-terminated text as it is, whatever the setting: the bytes
// of a format whose lines end in LF (JSON Lines, mbox, --check's lines).
inline void write_raw_text(LogWriter& writer, const char* text) { write_raw(writer, text, std::strlen(text)); }

// Writes the tagged format's line end, CR LF, whatever the setting: the
// conversion's own lines.
inline void write_line_end(LogWriter& writer) { write_raw(writer, "\r\n", 2); }

// Writes bytes of any value, each LF as the writer's line end.
void write_bytes(LogWriter& writer, const void* bytes, std::size_t n);

// Writes a NUL-terminated text, each LF as the writer's line end.
void write_text(LogWriter& writer, const char* text);

// Writes one byte, LF as the writer's line end.
void write_byte(LogWriter& writer, std::uint8_t byte);

// Writes `what`, then ": " and the system's text for `error` (an errno
// value) where it is not 0.
void write_failure(LogWriter& writer, const char* what, int error);

// Writes `number` in decimal digits, a minus sign first where it is below 0.
void write_number(LogWriter& writer, long long number);

// The most that put_decimal puts: a sign and 19 digits.
inline constexpr std::size_t kMaxDecimalBytes = 20;

// Puts `number` at `out` as write_number writes it; answers the bytes put.
std::size_t put_decimal(long long number, char* out);

// Writes a line unchanged: its text, then CR LF if it had a line feed.
inline void write_line(LogWriter& writer, const Line& line) {
    write_raw(writer, line.text, line.length);  // a line's text holds no LF
    if (line.has_line_feed) write_line_end(writer);
}

// Answers whether the next byte would begin a line of the output.
inline bool at_line_start(const LogWriter& writer) {
    return (writer.used ? writer.buffer[writer.used - 1] : writer.last_flushed) == 0x0A;
}

// Hands everything buffered to the sink; answers false once a write failed.
bool flush_writer(LogWriter& writer);

// Flushes, and waits until the sink has written everything; answers false
// when any write failed.
bool finish_writer(LogWriter& writer);

// Room for a run of output of known bounds, filled without further checks:
// begin_span gives room for kBound bytes (at most kMaxSpanBytes), the
// writer's own or its spare; end_span takes what was put there. Bytes go in
// as they are: no line-end conversion.
struct Span {
    std::uint8_t* start;
    std::uint8_t* at;
    std::uint8_t* bound;  // start + kBound: `at` never passes it
};

// Debug and sanitizer builds check at the end of every span that it kept
// within its bound; one that did not stops the program there, and what it
// put past its bound (over the writer's neighbouring fields, perhaps) never
// goes out.
#if !defined(NDEBUG) || defined(TALVERN_CHECK_SPANS)
inline constexpr bool kSpansChecked = true;
#else
inline constexpr bool kSpansChecked = false;
#endif

// Says on standard error that a span of `bound` bytes took `n`, and aborts.
[[noreturn]] void span_overflowed(std::size_t bound, std::size_t n);

template <std::size_t kBound>
inline Span begin_span(LogWriter& writer) {
    static_assert(kBound <= kMaxSpanBytes, "a span is at most kMaxSpanBytes");
    if (writer.capacity - writer.used < kBound) flush_writer(writer);
    std::uint8_t* start = writer.capacity - writer.used >= kBound ? writer.buffer + writer.used : writer.spare;
    return Span{start, start, start + kBound};
}

inline void end_span(LogWriter& writer, const Span& span) {
    const auto n = static_cast<std::size_t>(span.at - span.start);
    if (kSpansChecked && span.at > span.bound) span_overflowed(static_cast<std::size_t>(span.bound - span.start), n);
    if (span.start == writer.spare) {
        write_raw(writer, writer.spare, n);
    } else {
        writer.used += n;
    }
}

inline void put(Span& span, const void* bytes, std::size_t n) {
    std::memcpy(span.at, bytes, n);
    span.at += n;
}

// The tagged format's CR LF, as write_line_end.
inline void put_line_end(Span& span) {
    span.at[0] = 0x0D;
    span.at[1] = 0x0A;
    span.at += 2;
}

}  // namespace talvern
