// A part of a file read as a stream; a file's cells.
#include "io/file_source.h"

namespace talvern {

long read_part(void* context, std::uint8_t* into, std::size_t capacity) {
    auto& source = *static_cast<PartSource*>(context);
    const long long left = source.end - source.position;
    if (left <= 0) {
        if (source.error_at_end) return -source.error_at_end;
        source.reached_end = true;
        return 0;
    }
    const std::size_t n = static_cast<long long>(capacity) > left ? static_cast<std::size_t>(left) : capacity;
    const long got = source.file->read_at(source.file->context, into, n, source.position);
    if (got > 0) source.position += got;
    return got;
}

FileCells make_file_cells(const FileSource& file, std::size_t cell_bytes) {
    const long long size = file.end - file.start;
    const long long bytes = cell_bytes ? static_cast<long long>(cell_bytes) : 1;
    return FileCells{file, bytes, size > 0 ? (size + bytes - 1) / bytes : 1};
}

}  // namespace talvern
