// The operating system's file descriptors: reads, positioned reads, writes,
// waiting for a non-blocking one, what a descriptor is.
//
// Each call answers as failure.h says: >= 0 done, -errno failed. None
// retries by itself: an interrupted call answers -EINTR, a non-blocking
// descriptor with nothing to give or no room -EAGAIN.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvern {

// Reads up to `capacity` bytes; answers how many (0 at the end).
long sys_read(int fd, std::uint8_t* into, std::size_t capacity);

// Reads up to `n` bytes at `offset`; answers how many (fewer where the
// file ends sooner). Reads at offsets may run on several threads at once.
// The descriptor's own offset, which sys_read takes, is left where it was
// on POSIX systems but moved to the read's end on Windows: a plain read
// that follows one at an offset seeks first.
long sys_read_at(int fd, std::uint8_t* into, std::size_t n, long long offset);

// Writes up to `n` bytes; answers how many were taken.
long sys_write(int fd, const std::uint8_t* bytes, std::size_t n);

// Bytes to write, one run of several written at once.
struct ByteRun {
    const std::uint8_t* bytes;
    std::size_t n;
};

// The most runs sys_write_runs takes at once.
constexpr int kMaxByteRuns = 512;

// Writes up to all the bytes of `count` runs (1 to kMaxByteRuns), in
// order, in one call where the system has one; answers how many were
// taken.
long sys_write_runs(int fd, const ByteRun* runs, int count);

// Sleeps until a non-blocking descriptor can be read (or written); answers
// 0, or -errno where it cannot be waited for.
long sys_wait_ready(int fd, bool writing);

// What kind of thing a descriptor is.
enum class DescriptorKind : std::uint8_t {
    regular,  // a regular file
    stream,   // a pipe or a socket
    device,   // a terminal, /dev/null, a directory, anything else
};

struct DescriptorFacts {
    DescriptorKind kind;
    long long size;     // of a regular file; 0 otherwise
    long long offset;   // the descriptor's offset, or -1 where it has none
    std::uint64_t volume;  // with `index`: which file it is (device and
    std::uint64_t index;   // inode, or volume serial and file index)
    // When a regular file's bytes last changed, to the finest grain the
    // system keeps, and when anything of it last changed (the inode's
    // change time, which a chmod or a new link moves too, and which no
    // one can set back; Windows: the file's ChangeTime); compared only for
    // equality.
    long long modified_seconds;
    long modified_nanoseconds;
    long long changed_seconds;
    long changed_nanoseconds;
};

// Answers 0 and fills `facts`, or -errno (a closed descriptor: -EBADF).
long sys_descriptor_facts(int fd, DescriptorFacts& facts);

// Answers whether two identities (volume and index, of a descriptor or of
// a path, index not 0) are one file: the same index, on the same volume
// where both tell it. Wine's handles for a POSIX shell's redirections tell
// the file's index but volume 0; the same file opened by its name tells
// its volume.
inline bool sys_same_file(std::uint64_t volume_a, std::uint64_t index_a, std::uint64_t volume_b, std::uint64_t index_b) {
    return index_a == index_b && (volume_a == volume_b || volume_a == 0 || volume_b == 0);
}

// Answers whether the descriptor is a terminal (a console on Windows).
bool sys_is_terminal(int fd);

// Moves the descriptor's offset to `offset`; answers 0 or -errno.
long sys_seek(int fd, long long offset);

// Reads and writes the descriptor's bytes untranslated, where the system
// has a text mode (CR LF, Ctrl-Z); nothing elsewhere.
void sys_use_binary(int fd);

}  // namespace talvern
