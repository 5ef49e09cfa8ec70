#include "harness.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include "driver/output_thread.h"
#include "driver/parallel_conversion.h"
#include "driver/program.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talvern_test {

namespace {

struct MemorySource {
    const std::string* data;
    std::size_t position;
    std::size_t chunk;
    int error;
};

long read_memory(void* context, std::uint8_t* into, std::size_t capacity) {
    auto* source = static_cast<MemorySource*>(context);
    const std::size_t left = source->data->size() - source->position;
    if (left == 0) return source->error ? -source->error : 0;
    std::size_t n = left < capacity ? left : capacity;
    if (n > source->chunk) n = source->chunk;
    std::memcpy(into, source->data->data() + source->position, n);
    source->position += n;
    return static_cast<long>(n);
}

struct MemorySink {
    std::string bytes;
    std::size_t limit;
    unsigned pause_us;
    bool failed;
    int writes_after_failure;
};

int write_memory(void* context, const std::uint8_t* bytes, std::size_t n) {
    auto* sink = static_cast<MemorySink*>(context);
    if (sink->pause_us) std::this_thread::sleep_for(std::chrono::microseconds(sink->pause_us));
    if (sink->failed) ++sink->writes_after_failure;
    if (sink->bytes.size() + n > sink->limit) {
        sink->bytes.append(reinterpret_cast<const char*>(bytes), sink->limit - sink->bytes.size());
        sink->failed = true;
        return ENOSPC;
    }
    sink->bytes.append(reinterpret_cast<const char*>(bytes), n);
    return 0;
}

#ifndef _WIN32
// A file holding `input`, read from its start; -1 when none could be made.
int file_holding(const std::string& input) {
    char path[] = "/tmp/talvern_parts_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    unlink(path);
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t put = write(fd, input.data() + done, input.size() - done);
        if (put <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(put);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}
#endif

}  // namespace

Outcome run(const std::string& input, const std::vector<std::string>& args, const Streams& streams) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    MemorySource source{&input, 0, streams.read_chunk, streams.read_error};
    MemorySink out{{}, streams.write_limit, streams.write_pause_us, false, 0};
    MemorySink err{{}, ~std::size_t{0}, 0, false, 0};
    std::vector<std::uint8_t> in_block(streams.input_block), out_block(streams.output_block), err_block(64);
    talvern::LogReader reader =
        talvern::make_log_reader({read_memory, &source}, in_block.data(), in_block.size());
    talvern::ByteSink out_sink{write_memory, &out};
    std::uint8_t* out_buffer = out_block.data();
    std::size_t out_capacity = out_block.size();
    std::unique_ptr<talvern::OutputThread> thread;
    if (streams.writer_thread) {
        thread = std::make_unique<talvern::OutputThread>();
        out_sink = talvern::output_thread_sink(*thread, out_sink, &out_buffer);
        out_capacity = talvern::kOutputBlockBytes;
    }
    talvern::LogWriter writer = talvern::make_log_writer(out_sink, out_buffer, out_capacity);
    talvern::LogWriter errors = talvern::make_log_writer({write_memory, &err}, err_block.data(), err_block.size());
    int parts_fd = -1;
#ifndef _WIN32
    if (streams.part_bytes) {
        parts_fd = file_holding(input);
        if (parts_fd < 0) return Outcome{"", "no temporary file", -1, 0};
        talvern::set_part_bytes(streams.part_bytes);
    }
#endif
    const int status =
        talvern::run_program(static_cast<int>(argv.size()), argv.data(), reader, writer, errors, parts_fd);
#ifndef _WIN32
    if (parts_fd >= 0) {
        talvern::set_part_bytes(talvern::kPartBytes);
        close(parts_fd);
    }
#endif
    return Outcome{out.bytes, err.bytes, status, out.writes_after_failure};
}

Outcome run_in_parts(const std::string& input, const std::vector<std::string>& args, std::size_t part_bytes) {
    Streams streams;
    streams.part_bytes = part_bytes;
    return run(input, args, streams);
}

std::string convert(const std::string& input, const std::vector<std::string>& args) { return run(input, args).out; }

std::string dos(const std::string& lines) {
    std::string result;
    for (const char c : lines) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

}  // namespace talvern_test
