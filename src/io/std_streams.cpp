// The standard streams as untranslated byte sources and sinks.
#include "io/std_streams.h"

#include <cerrno>
#include <cstring>

#include "sys/console.h"
#include "sys/descriptors.h"

namespace talvern {

namespace {

// A non-blocking descriptor with nothing to give or no room yet is waited
// for; an interrupted call is made again.
bool try_again(int fd, long failure, bool writing) {
    if (failure == -EINTR) return true;
    return (failure == -EAGAIN || failure == -EWOULDBLOCK) && sys_wait_ready(fd, writing) == 0;
}

// A read of `n` bytes at `offset` gave `got`: short of the file's end at
// the start, it met the file's physical end sooner.
void note_end(StandardInput& input, std::size_t n, long long offset, long got) {
    if (got < 0 || static_cast<std::size_t>(got) >= n || input.end < 0 || offset + got >= input.end) return;
    const long long at = offset + got;
    long long known = input.met_end_at.load(std::memory_order_relaxed);
    while ((known < 0 || at < known) &&
           !input.met_end_at.compare_exchange_weak(known, at, std::memory_order_relaxed)) {
    }
}

long read_input(void* context, std::uint8_t* into, std::size_t capacity) {
    StandardInput& input = *static_cast<StandardInput*>(context);
    if (input.end >= 0) {
        const long long left = input.end - input.position;
        if (left <= 0) return 0;
        if (static_cast<long long>(capacity) > left) capacity = static_cast<std::size_t>(left);
    }
    // Reads at offsets (the search for a log's first cut, say) may have
    // moved the descriptor's offset: it is put back first.
    if (input.read_at_offset.load(std::memory_order_relaxed)) {
        const long sought = sys_seek(input.fd, input.position);
        if (sought < 0) return sought;
        input.read_at_offset.store(false, std::memory_order_relaxed);
    }
    for (;;) {
        const long got = sys_read(input.fd, into, capacity);
        if (got == 0) note_end(input, capacity, input.position, got);
        if (got >= 0) {
            input.position += got;
            return got;
        }
        if (!try_again(input.fd, got, false)) return got;
    }
}

long read_file_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    StandardInput& input = *static_cast<StandardInput*>(context);
    input.read_at_offset.store(true, std::memory_order_relaxed);
    // A read may give fewer bytes than asked before the end (one at an
    // offset under wine while other parts read at once): the rest is read
    // on, and only a read of nothing is an end.
    std::size_t done = 0;
    while (done < n) {
        const long got = sys_read_at(input.fd, into + done, n - done, offset + static_cast<long long>(done));
        if (got == -EINTR) continue;
        if (got < 0) {
            if (done == 0) return got;
            break;  // the bytes read first; the failure comes again on the next read
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    note_end(input, n, offset, static_cast<long>(done));
    return static_cast<long>(done);
}

FileState state_of(const DescriptorFacts& facts) {
    return FileState{facts.size,        facts.modified_seconds, facts.modified_nanoseconds, facts.volume,
                     facts.index,       facts.changed_seconds,  facts.changed_nanoseconds};
}

InputVerdict verdict_of(void* context) {
    StandardInput& input = *static_cast<StandardInput*>(context);
    DescriptorFacts now;
    // A descriptor that tells nothing now tells of no change but a read's.
    const FileState end = sys_descriptor_facts(input.fd, now) == 0 ? state_of(now) : input.start;
    return judge_input(input.start, end, input.met_end_at.load(std::memory_order_relaxed));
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

// All bytes of the runs, as many at once as the descriptor takes.
long write_descriptor_runs(void* context, const ByteRun* runs, int count) {
    const int fd = *static_cast<int*>(context);
    ByteRun rest[kMaxByteRuns];
    for (int k = 0; k < count; ++k) rest[k] = runs[k];
    int first = 0;
    while (first < count) {
        const long put = sys_write_runs(fd, rest + first, count - first);
        if (put < 0) {
            if (try_again(fd, put, true)) continue;
            return put;
        }
        if (put == 0 && rest[first].n > 0) return -EIO;
        // Past the runs written whole, into the one written in part.
        auto taken = static_cast<std::size_t>(put);
        while (first < count && taken >= rest[first].n) taken -= rest[first++].n;
        if (first < count) {
            rest[first].bytes += taken;
            rest[first].n -= taken;
        }
    }
    return 0;
}

// Writes all `n` bytes but a character that their end cuts off, which is
// held; answers 0 or -errno.
long write_whole_characters(PersonStream& stream, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const long put = sys_write_for_person(stream.fd, bytes, n);
        if (put < 0) {
            if (try_again(stream.fd, put, true)) continue;
            return put;
        }
        if (put == 0) {
            if (n > sizeof stream.held) return -EIO;
            std::memcpy(stream.held, bytes, n);
            stream.held_count = n;
            return 0;
        }
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return 0;
}

long write_person(void* context, const std::uint8_t* bytes, std::size_t n) {
    PersonStream& stream = *static_cast<PersonStream*>(context);
    // The character held is completed from the front of these bytes, one
    // at a time (a character is at most four).
    while (stream.held_count > 0 && n > 0) {
        std::uint8_t character[sizeof stream.held + 1];
        std::size_t length = stream.held_count;
        std::memcpy(character, stream.held, length);
        character[length++] = *bytes++;
        --n;
        stream.held_count = 0;
        const long failed = write_whole_characters(stream, character, length);
        if (failed < 0) return failed;
    }
    return write_whole_characters(stream, bytes, n);
}

}  // namespace

void use_binary_standard_streams() {
    for (int fd = 0; fd < 3; ++fd) sys_use_binary(fd);
}

void set_standard_input(StandardInput& input, int fd) {
    input.fd = fd;
    input.position = 0;
    input.end = -1;
    input.start = FileState{};
    input.met_end_at.store(-1, std::memory_order_relaxed);
    input.read_at_offset.store(false, std::memory_order_relaxed);
    DescriptorFacts facts;
    if (sys_descriptor_facts(fd, facts) == 0 && facts.kind == DescriptorKind::regular && facts.size > 0 &&
        facts.offset >= 0) {
        input.position = facts.offset;
        input.end = facts.size > facts.offset ? facts.size : facts.offset;
        input.start = state_of(facts);
    }
}

InputCheck input_check(StandardInput* input) {
    return InputCheck{input->end >= 0 ? verdict_of : nullptr, input};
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
    return out.kind == DescriptorKind::regular && in.index != 0 && sys_same_file(in.volume, in.index, out.volume, out.index);
}

void leave_input_at_end(const StandardInput& input) { sys_seek(input.fd, input.end); }

ByteSink descriptor_sink(int* fd) {
    ByteSink sink{write_descriptor, fd};
    sink.write_runs = write_descriptor_runs;
    return sink;
}

PersonStream person_stream(int fd) { return PersonStream{fd, {}, 0}; }

ByteSink person_sink(PersonStream* stream) { return ByteSink{write_person, stream}; }

bool is_file_or_pipe(int fd) {
    DescriptorFacts facts;
    return sys_descriptor_facts(fd, facts) == 0 && facts.kind != DescriptorKind::device;
}

bool is_terminal(int fd) { return sys_is_terminal(fd); }

}  // namespace talvern
