#include "io/first_block_watch.h"

namespace talvern {

namespace {

long watched_read(void* context, std::uint8_t* into, std::size_t capacity) {
    auto& watch = *static_cast<FirstBlockWatch*>(context);
    const long got = watch.source.read(watch.source.context, into, capacity);
    if (got > 0 && !watch.seen.exchange(true)) watch.first_block(watch.context, into, static_cast<std::size_t>(got));
    return got;
}

long watched_read_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    auto& watch = *static_cast<FirstBlockWatch*>(context);
    const long got = watch.file.read_at(watch.file.context, into, n, offset);
    if (got > 0 && offset == watch.file.start && !watch.seen.exchange(true)) {
        watch.first_block(watch.context, into, static_cast<std::size_t>(got));
    }
    return got;
}

}  // namespace

ByteSource watched_source(FirstBlockWatch& watch) { return ByteSource{watched_read, &watch}; }

FileSource watched_file(FirstBlockWatch& watch) {
    return FileSource{watched_read_at, &watch, watch.file.start, watch.file.end};
}

}  // namespace talvern
