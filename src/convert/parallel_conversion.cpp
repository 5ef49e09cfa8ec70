// A log converted in parts on the threads of part_threads.h: the log is
// laid out in cells, each part claimed by its number and found by its
// reader (part_cuts.h), and converted from the state its cut gives, into
// the workers' buffers of the pool.
#include "convert/parallel_conversion.h"

#include "convert/conversion.h"
#include "parts/part_threads.h"

namespace talvern {

namespace {

struct Conversion {
    const InParts* parts;
    const Settings* settings;
    const ScanBuild* scan;
    ByteSink sink;
    FileCells cells;  // set before the threads start, never changed
    LogPart first;    // part 0, likewise
    CutNotes notes;   // the cuts found (part_cuts.h says who writes what)
};

std::uint8_t* buffer_of(void* context, int buffer) {
    const auto& c = *static_cast<Conversion*>(context);
    return c.parts->workers[buffer / kPartBuffers].output[buffer % kPartBuffers];
}

void prepare(void* context, int storage) {
    const auto& c = *static_cast<Conversion*>(context);
    // Resident however large the parts.
    make_resident(c.parts->workers[storage].block, kPartReadBytes);
}

PartEnd convert_part(void* context, int seat, long long part, LogWriter& writer) {
    auto& c = *static_cast<Conversion*>(context);
    std::uint8_t* block = c.parts->workers[seat].block;
    LogPart own = part == 0 ? c.first : open_log_part(c.cells, c.notes, part, block, kPartReadBytes);
    // An empty part passes the turn on, unless it is the log's last.
    if (log_part_empty(own)) return PartEnd{0, !is_last_part(own)};
    LogReader reader = make_log_reader(ByteSource{read_log_part_bytes, &own}, block, kPartReadBytes);
    reader.scan = c.scan;
    const long long frames = convert_lines(*c.settings, own.state, reader, writer);
    // The next part goes on from here only when this one read up to its
    // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
    const bool goes_on = read_to_its_cut(own) && reader.end == InputEnd::end_of_data;
    return PartEnd{reader.read_error, goes_on, frames};  // the parts count the messages framed
}

long write_piece(void* context, int buffer, std::size_t bytes) {
    const auto& c = *static_cast<Conversion*>(context);
    return c.sink.write(c.sink.context, buffer_of(context, buffer), bytes);
}

// A log that is one part: converted as a stream, through the writer
// thread where there is one.
long long convert_one_part(const Conversion& c, LogReader& reader, LogWriter& writer) {
    const InParts& parts = *c.parts;
    PartSource source = c.first.source;
    LogReader part_reader = make_log_reader(ByteSource{read_part, &source}, parts.workers[0].block, kPartReadBytes);
    part_reader.scan = reader.scan;
    LogWriter part_writer = writer;
    if (parts.writer_thread) {
        std::uint8_t* buffer = nullptr;
        const ByteSink sink = output_thread_sink(*parts.writer_thread, writer.sink, &buffer);
        part_writer = make_log_writer(sink, buffer, kOutputBlockBytes);
    }
    const long long frames = convert_log_from(*c.settings, c.first.state, part_reader, part_writer);
    reader.read_error = part_reader.read_error;
    writer.write_error = part_writer.write_error;
    return frames;
}

}  // namespace

long long convert_in_parts(const Settings& settings, const InParts& parts, LogReader& reader, LogWriter& writer) {
    Conversion c;
    c.parts = &parts;
    c.settings = &settings;
    c.scan = reader.scan;
    c.sink = writer.sink;
    if (parts.file.end <= parts.file.start) {
        reader.end = InputEnd::end_of_data;
        return 0;
    }
    c.cells = make_file_cells(parts.file, parts.part_bytes);
    clear_cut_notes(c.notes);
    // The first part is found here: a log that is one part needs no
    // threads.
    c.first = first_log_part(c.cells, c.notes, parts.workers[0].block, kPartReadBytes);
    if (is_last_part(c.first)) {
        const long long frames = convert_one_part(c, reader, writer);
        reader.end = reader.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
        return frames;
    }
    const int storage = parts.worker_count < kMaxPartWorkers ? parts.worker_count : kMaxPartWorkers;
    PartsJob job;
    job.context = &c;
    job.storage_count = storage;
    job.writer_thread = parts.writer_thread != nullptr;
    job.worker_count = job.writer_thread ? parts.workers_beside_writer : storage;
    job.buffer_bytes = kPartOutputBytes;
    job.buffer = buffer_of;
    job.prepare = prepare;
    job.part_count = c.cells.cells;
    job.run_part = convert_part;
    job.write = write_piece;
    job.read_wait_meter = parts.read_wait_meter;
    job.watch = parts.watch;
    job.watch_context = parts.watch_context;
    const PartsOutcome outcome = run_parts(job, *parts.run);
    reader.read_error = outcome.read_error;
    writer.write_error = outcome.write_error;
    reader.end = reader.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
    return outcome.counted;
}

}  // namespace talvern
