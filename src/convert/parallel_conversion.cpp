// A log converted in parts on the threads of part_threads.h: the parts are
// claimed at their cuts (part_cuts.h) and each converted from the state
// its cut gives, into the workers' buffers of the pool.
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
    Claims claims;                  // guarded by the claims' lock
    Claim claimed[kMaxPartWorkers];  // each worker's part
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

bool claim(void* context, int seat, long long& part, bool& last) {
    auto& c = *static_cast<Conversion*>(context);
    if (!parts_left(c.claims)) return false;
    c.claimed[seat] = claim_next(c.claims, c.parts->workers[seat].block);
    part = c.claimed[seat].part;
    last = is_last_part(c.claims.file, c.claimed[seat]);
    return true;
}

PartEnd convert_part(void* context, int seat, LogWriter& writer) {
    const auto& c = *static_cast<Conversion*>(context);
    const Claim& claim = c.claimed[seat];
    PartSource source{&c.parts->file, claim.start, claim.end.at, claim.end.error, false};
    LogReader reader = make_log_reader(ByteSource{read_part, &source}, c.parts->workers[seat].block, kPartReadBytes);
    reader.scan = c.scan;
    const long long frames = convert_lines(*c.settings, claim.state, reader, writer);
    // The next part goes on from here only when this one read up to its
    // cut: not after a Ctrl-Z, a failed read or a file cut shorter.
    const bool goes_on = claim.end.found && source.reached_end && reader.end == InputEnd::end_of_data;
    return PartEnd{reader.read_error, goes_on, frames};  // the parts count the messages framed
}

long write_piece(void* context, int buffer, std::size_t bytes) {
    const auto& c = *static_cast<Conversion*>(context);
    return c.sink.write(c.sink.context, buffer_of(context, buffer), bytes);
}

// A log that is one part: converted as a stream, through the writer
// thread where there is one.
long long convert_one_part(const Conversion& c, const Claim& claim, LogReader& reader, LogWriter& writer) {
    const InParts& parts = *c.parts;
    PartSource source{&parts.file, claim.start, claim.end.at, claim.end.error, false};
    LogReader part_reader = make_log_reader(ByteSource{read_part, &source}, parts.workers[0].block, kPartReadBytes);
    part_reader.scan = reader.scan;
    LogWriter part_writer = writer;
    if (parts.writer_thread) {
        std::uint8_t* buffer = nullptr;
        const ByteSink sink = output_thread_sink(*parts.writer_thread, writer.sink, &buffer);
        part_writer = make_log_writer(sink, buffer, kOutputBlockBytes);
    }
    const long long frames = convert_log_from(*c.settings, claim.state, part_reader, part_writer);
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
    c.claims = make_claims(parts.file, parts.part_bytes);
    // The first part is claimed here: a log that is one part needs no
    // threads.
    if (!parts_left(c.claims)) {
        reader.end = InputEnd::end_of_data;
        return 0;
    }
    c.claimed[0] = claim_next(c.claims, parts.workers[0].block);
    if (!c.claimed[0].end.found) {
        const long long frames = convert_one_part(c, c.claimed[0], reader, writer);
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
    job.claim = claim;
    job.run_part = convert_part;
    job.write = write_piece;
    job.read_wait_meter = parts.read_wait_meter;
    job.watch = parts.watch;
    job.watch_context = parts.watch_context;
    const PartsOutcome outcome = run_parts(job, is_last_part(c.claims.file, c.claimed[0]), *parts.run);
    reader.read_error = outcome.read_error;
    writer.write_error = outcome.write_error;
    reader.end = reader.read_error ? InputEnd::read_failed : InputEnd::end_of_data;
    return outcome.counted;
}

}  // namespace talvern
