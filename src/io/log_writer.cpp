// Buffered output, its text lines ending as the writer is set.
#include "io/log_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talvern {

namespace {

constexpr std::uint8_t kCrLf[2] = {0x0D, 0x0A};

}  // namespace

void write_raw_in_parts(LogWriter& writer, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        if (writer.used == writer.capacity && !flush_writer(writer)) return;
        std::size_t room = writer.capacity - writer.used;
        const std::size_t take = n < room ? n : room;
        std::memcpy(writer.buffer + writer.used, bytes, take);
        writer.used += take;
        bytes += take;
        n -= take;
    }
}

LogWriter make_log_writer(ByteSink sink, std::uint8_t* buffer, std::size_t capacity, LineEnds line_ends) {
    LogWriter writer;
    writer.sink = sink;
    writer.buffer = buffer;
    writer.capacity = capacity;
    writer.used = 0;
    writer.last_flushed = 0x0A;
    writer.write_error = 0;
    writer.line_ends = line_ends;
    return writer;
}

bool flush_writer(LogWriter& writer) {
    if (writer.write_error != 0) {
        writer.used = 0;
        return false;
    }
    if (writer.used == 0) return true;
    writer.last_flushed = writer.buffer[writer.used - 1];
    if (writer.sink.hand_over) {
        writer.buffer = writer.sink.hand_over(writer.sink.context, writer.buffer, writer.used, &writer.write_error);
    } else {
        writer.write_error = static_cast<int>(-writer.sink.write(writer.sink.context, writer.buffer, writer.used));
    }
    writer.used = 0;
    return writer.write_error == 0;
}

bool finish_writer(LogWriter& writer) {
    flush_writer(writer);
    if (writer.sink.drain) {
        const int error = static_cast<int>(-writer.sink.drain(writer.sink.context));
        if (writer.write_error == 0) writer.write_error = error;
    }
    return writer.write_error == 0;
}

void write_bytes(LogWriter& writer, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (writer.line_ends == LineEnds::lf) {
        write_raw(writer, p, n);
        return;
    }
    while (n > 0) {
        const void* lf = std::memchr(p, 0x0A, n);
        const std::size_t run = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) : n;
        write_raw(writer, p, run);
        if (!lf) return;
        write_raw(writer, kCrLf, 2);
        p += run + 1;
        n -= run + 1;
    }
}

void write_text(LogWriter& writer, const char* text) { write_bytes(writer, text, std::strlen(text)); }

std::size_t put_decimal(long long number, char* out) {
    // The digits from the last; the magnitude unsigned, so the least
    // number has one too.
    char digits[kMaxDecimalBytes];
    std::size_t k = sizeof digits;
    unsigned long long magnitude = number < 0 ? 0ull - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    do {
        digits[--k] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) digits[--k] = '-';
    std::memcpy(out, digits + k, sizeof digits - k);
    return sizeof digits - k;
}

void write_failure(LogWriter& writer, const char* what, int error) {
    write_text(writer, what);
    if (error == 0) return;
    write_text(writer, ": ");
    write_text(writer, std::strerror(error));
}

void write_number(LogWriter& writer, long long number) {
    char digits[kMaxDecimalBytes];
    write_raw(writer, digits, put_decimal(number, digits));
}

void write_byte(LogWriter& writer, std::uint8_t byte) {
    if (byte != 0x0A && writer.used < writer.capacity) {  // the usual case
        writer.buffer[writer.used++] = byte;
    } else if (byte == 0x0A && writer.line_ends == LineEnds::crlf) {
        write_raw(writer, kCrLf, 2);
    } else {
        write_raw(writer, &byte, 1);
    }
}

void span_overflowed(std::size_t bound, std::size_t n) {
    std::fprintf(stderr, "TALVERN: internal error: a span of %lu bytes took %lu\r\n", static_cast<unsigned long>(bound),
                 static_cast<unsigned long>(n));
    std::abort();
}

}  // namespace talvern
