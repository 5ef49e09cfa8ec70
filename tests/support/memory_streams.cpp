// A byte source and a byte sink over strings in memory.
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

}  // namespace

talvern::ByteSource byte_source(MemorySource& source) { return talvern::ByteSource{read_memory, &source}; }

talvern::ByteSink byte_sink(MemorySink& sink) { return talvern::ByteSink{write_memory, &sink}; }

}  // namespace talvern_test
