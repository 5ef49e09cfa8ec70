/*
 * Wraps file descriptors as the byte sources and sinks of the conversion. The platform's read and
 * write calls sit behind read_some and write_some, and the two callbacks above them retry
 * interrupted calls and turn failures into error numbers: negative from the source, positive from
 * the sink.
 */
#include "driver/std_streams.h"

#include <cerrno>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace talvern {

namespace {

#ifdef _WIN32
long read_some(int fd, std::uint8_t* into, std::size_t capacity) {
    // _read takes an unsigned count and answers an int, so a request is held to 0x40000000 bytes,
    // which both can express.
    const unsigned chunk = capacity > 0x40000000u ? 0x40000000u : static_cast<unsigned>(capacity);
    return _read(fd, into, chunk);
}
long write_some(int fd, const std::uint8_t* bytes, std::size_t n) {
    const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
    return _write(fd, bytes, chunk);
}
#else
long read_some(int fd, std::uint8_t* into, std::size_t capacity) { return ::read(fd, into, capacity); }
long write_some(int fd, const std::uint8_t* bytes, std::size_t n) { return ::write(fd, bytes, n); }
#endif

long read_descriptor(void* context, std::uint8_t* into, std::size_t capacity) {
    const int fd = *static_cast<int*>(context);
    for (;;) {
        const long got = read_some(fd, into, capacity);
        if (got >= 0) return got;
        if (errno != EINTR) return -errno;
    }
}

int write_descriptor(void* context, const std::uint8_t* bytes, std::size_t n) {
    const int fd = *static_cast<int*>(context);
    while (n > 0) {
        const long put = write_some(fd, bytes, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing written and no error: without this the loop could spin forever.
        if (put == 0) return EIO;
        // A write may take only part: of 100 bytes with 60 put, the next turn offers the remaining
        // 40.
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace

void use_binary_standard_streams() {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
#endif
}

// The int must outlive the source: read_descriptor looks it up through the pointer at each call.
ByteSource descriptor_source(int* fd) { return ByteSource{read_descriptor, fd}; }

ByteSink descriptor_sink(int* fd) { return ByteSink{write_descriptor, fd}; }

bool is_file_or_pipe(int fd) {
#ifdef _WIN32
    (void)fd;  // no stream threads here
    return false;
#else
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
#endif
}

}  // namespace talvern
