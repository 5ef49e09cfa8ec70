// The standard streams as untranslated byte sources and sinks.
#include "io/std_streams.h"

#include <cerrno>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace talvern {

namespace {

#ifdef _WIN32
long read_some(int fd, std::uint8_t* into, std::size_t capacity) {
    const unsigned chunk = capacity > 0x40000000u ? 0x40000000u : static_cast<unsigned>(capacity);
    return _read(fd, into, chunk);
}
long write_some(int fd, const std::uint8_t* bytes, std::size_t n) {
    const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
    return _write(fd, bytes, chunk);
}
// Windows has no non-blocking pipes here: nothing to wait for.
bool wait_until_ready(int, bool) { return false; }
long long file_size(int fd) {
    struct _stat64 status;
    if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return status.st_size;
}
long long offset_of(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }
#else
long read_some(int fd, std::uint8_t* into, std::size_t capacity) { return ::read(fd, into, capacity); }
long write_some(int fd, const std::uint8_t* bytes, std::size_t n) { return ::write(fd, bytes, n); }

// A non-blocking descriptor that has nothing to give or no room yet is
// waited for, without a busy loop. Answers false when even that failed
// (errno says why).
bool wait_until_ready(int fd, bool writing) {
    pollfd ready{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    for (;;) {
        if (poll(&ready, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
    }
}
long long file_size(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return status.st_size;
}
long long offset_of(int fd) { return lseek(fd, 0, SEEK_CUR); }

long read_file_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    const int fd = static_cast<StandardInput*>(context)->fd;
    for (;;) {
        const long got = static_cast<long>(pread(fd, into, n, static_cast<off_t>(offset)));
        if (got >= 0) return got;
        if (errno != EINTR) return -errno;
    }
}
#endif

bool should_wait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

long read_input(void* context, std::uint8_t* into, std::size_t capacity) {
    StandardInput& input = *static_cast<StandardInput*>(context);
    if (input.end >= 0) {
        const long long left = input.end - input.position;
        if (left <= 0) return 0;
        if (static_cast<long long>(capacity) > left) capacity = static_cast<std::size_t>(left);
    }
    for (;;) {
        const long got = read_some(input.fd, into, capacity);
        if (got >= 0) {
            input.position += got;
            return got;
        }
        if (errno == EINTR) continue;
        if (should_wait(errno) && wait_until_ready(input.fd, false)) continue;
        return -errno;
    }
}

int write_descriptor(void* context, const std::uint8_t* bytes, std::size_t n) {
    const int fd = *static_cast<int*>(context);
    while (n > 0) {
        const long put = write_some(fd, bytes, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (should_wait(errno) && wait_until_ready(fd, true)) continue;
            return errno;
        }
        if (put == 0) return EIO;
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

StandardInput standard_input(int fd) {
    StandardInput input{fd, 0, -1};
    const long long size = file_size(fd);
    const long long offset = size > 0 ? offset_of(fd) : -1;
    if (offset >= 0) {
        input.position = offset;
        input.end = size > offset ? size : offset;
    }
    return input;
}

ByteSource input_source(StandardInput* input) { return ByteSource{read_input, input}; }

bool input_file(StandardInput* input, FileSource& file) {
#ifdef _WIN32
    (void)input;
    (void)file;
    return false;  // no threads here to read it in parts
#else
    if (input->end < 0) return false;
    file = FileSource{read_file_at, input, input->position, input->end};
    return true;
#endif
}

bool input_is_written_by(const StandardInput& input, int out_fd) {
    if (input.end <= input.position) return false;
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION a, b;
    const auto in_handle = reinterpret_cast<HANDLE>(_get_osfhandle(input.fd));
    const auto out_handle = reinterpret_cast<HANDLE>(_get_osfhandle(out_fd));
    if (in_handle == INVALID_HANDLE_VALUE || out_handle == INVALID_HANDLE_VALUE) return false;
    if (!GetFileInformationByHandle(in_handle, &a) || !GetFileInformationByHandle(out_handle, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
#else
    struct stat in_status, out_status;
    if (fstat(input.fd, &in_status) != 0 || fstat(out_fd, &out_status) != 0) return false;
    return S_ISREG(out_status.st_mode) && in_status.st_dev == out_status.st_dev && in_status.st_ino == out_status.st_ino;
#endif
}

void leave_input_at_end(const StandardInput& input) {
#ifdef _WIN32
    _lseeki64(input.fd, input.end, SEEK_SET);
#else
    lseek(input.fd, static_cast<off_t>(input.end), SEEK_SET);
#endif
}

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

bool is_terminal(int fd) {
#ifdef _WIN32
    DWORD mode;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
#else
    return isatty(fd) == 1;
#endif
}

}  // namespace talvern
