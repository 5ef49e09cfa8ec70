// The standard streams as untranslated byte sources and sinks.
#include "io/std_streams.h"

#include <cerrno>

#include "sys/descriptors.h"

namespace talvern {

namespace {

// A non-blocking descriptor with nothing to give or no room yet is waited
// for; an interrupted call is made again.
bool try_again(int fd, long failure, bool writing) {
    if (failure == -EINTR) return true;
    return (failure == -EAGAIN || failure == -EWOULDBLOCK) && sys_wait_ready(fd, writing) == 0;
}

long read_input(void* context, std::uint8_t* into, std::size_t capacity) {
    StandardInput& input = *static_cast<StandardInput*>(context);
    if (input.end >= 0) {
        const long long left = input.end - input.position;
        if (left <= 0) return 0;
        if (static_cast<long long>(capacity) > left) capacity = static_cast<std::size_t>(left);
    }
    for (;;) {
        const long got = sys_read(input.fd, into, capacity);
        if (got >= 0) {
            input.position += got;
            return got;
        }
        if (!try_again(input.fd, got, false)) return got;
    }
}

long read_file_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    const int fd = static_cast<StandardInput*>(context)->fd;
    for (;;) {
        const long got = sys_read_at(fd, into, n, offset);
        if (got != -EINTR) return got;
    }
}

long write_descriptor(void* context, const std::uint8_t* bytes, std::size_t n) {
    const int fd = *static_cast<int*>(context);
    while (n > 0) {
        const long put = sys_write(fd, bytes, n);
        if (put < 0) {
            if (try_again(fd, put, true)) continue;
            return put;
        }
        if (put == 0) return -EIO;
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace

void use_binary_standard_streams() {
    for (int fd = 0; fd < 3; ++fd) sys_use_binary(fd);
}

StandardInput standard_input(int fd) {
    StandardInput input{fd, 0, -1};
    DescriptorFacts facts;
    if (sys_descriptor_facts(fd, facts) == 0 && facts.kind == DescriptorKind::regular && facts.size > 0 &&
        facts.offset >= 0) {
        input.position = facts.offset;
        input.end = facts.size > facts.offset ? facts.size : facts.offset;
    }
    return input;
}

ByteSource input_source(StandardInput* input) { return ByteSource{read_input, input}; }

bool input_file(StandardInput* input, FileSource& file) {
    if (input->end < 0) return false;
    file = FileSource{read_file_at, input, input->position, input->end};
    return true;
}

bool input_is_written_by(const StandardInput& input, int out_fd) {
    if (input.end <= input.position) return false;
    DescriptorFacts in, out;
    if (sys_descriptor_facts(input.fd, in) != 0 || sys_descriptor_facts(out_fd, out) != 0) return false;
    return out.kind == DescriptorKind::regular && in.index != 0 && in.volume == out.volume && in.index == out.index;
}

void leave_input_at_end(const StandardInput& input) { sys_seek(input.fd, input.end); }

ByteSink descriptor_sink(int* fd) { return ByteSink{write_descriptor, fd}; }

bool is_file_or_pipe(int fd) {
    DescriptorFacts facts;
    return sys_descriptor_facts(fd, facts) == 0 && facts.kind != DescriptorKind::device;
}

bool is_terminal(int fd) { return sys_is_terminal(fd); }

}  // namespace talvern
