// A byte source, a byte sink and a file over strings in memory.
#include "support/memory_streams.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace talvern_test {

namespace {

long read_memory(void* context, std::uint8_t* into, std::size_t capacity) {
    auto& source = *static_cast<MemorySource*>(context);
    const std::size_t left = source.data->size() - source.position;
    if (left == 0) return source.error ? -source.error : 0;
    std::size_t n = left < capacity ? left : capacity;
    if (n > source.chunk) n = source.chunk;
    std::memcpy(into, source.data->data() + source.position, n);
    source.position += n;
    return static_cast<long>(n);
}

long write_memory(void* context, const std::uint8_t* bytes, std::size_t n) {
    auto& sink = *static_cast<MemorySink*>(context);
    if (sink.pause_us) std::this_thread::sleep_for(std::chrono::microseconds(sink.pause_us));
    if (sink.failed) ++sink.writes_after_failure;
    const std::size_t take = sink.limit - sink.written < n ? sink.limit - sink.written : n;
    if (sink.keep) sink.bytes.append(reinterpret_cast<const char*>(bytes), take);
    sink.written += take;
    if (take < n) {
        sink.failed = true;
        return -ENOSPC;
    }
    return 0;
}

long read_string_file_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    const auto& f = *static_cast<StringFile*>(context);
    long long end = static_cast<long long>(f.data->size());
    if (f.fails_at >= 0) {
        if (offset >= f.fails_at) return -EIO;
        end = f.fails_at;
    }
    if (offset >= end) return 0;
    const std::size_t take = static_cast<std::size_t>(end - offset) < n ? static_cast<std::size_t>(end - offset) : n;
    std::memcpy(into, f.data->data() + offset, take);
    return static_cast<long>(take);
}

}  // namespace

talvern::ByteSource byte_source(MemorySource& source) { return talvern::ByteSource{read_memory, &source}; }

talvern::ByteSink byte_sink(MemorySink& sink) { return talvern::ByteSink{write_memory, &sink}; }

talvern::FileSource file_source(StringFile& file) {
    return talvern::FileSource{read_string_file_at, &file, 0, static_cast<long long>(file.data->size())};
}

}  // namespace talvern_test
