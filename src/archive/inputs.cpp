// Inputs read into copies (logs through the conversion), and the paths
// given walked into inputs.
#include "archive/inputs.h"

#include <cerrno>
#include <new>

#include "io/std_streams.h"
#include "run/conversion_call.h"
#include "sys/descriptors.h"
#include "sys/files.h"
#include "walk/log_names.h"
#include "walk/walk.h"

namespace talvern {

namespace {

struct Reading {
    CopyEvents events;
    bool tagged;
    MessageCopy copy;
    TaggedReader reader;
    ByteSource below;  // the file, up to where it ended when the read began
    std::uint64_t digest;
    std::uint8_t block[64 * 1024];
};

}  // namespace

struct InputReading {
    Reading reading;
    ConversionBuffers* buffers = nullptr;  // made for the first log
    ConversionStorage storage;
};

InputReading* new_input_reading() { return new (std::nothrow) InputReading; }

void delete_input_reading(InputReading* reading) {
    if (reading) delete reading->buffers;
    delete reading;
}

namespace {

void begun(void* context, const TaggedMessage& message) {
    Reading& r = *static_cast<Reading*>(context);
    r.copy.message = message;
    r.copy.text.clear();
    r.copy.line = r.tagged ? message.line : message.log_line;
}

void line(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends) {
    Reading& r = *static_cast<Reading*>(context);
    if (kind != MessageLine::text) return;
    r.copy.text.append(reinterpret_cast<const char*>(bytes), n);
    if (ends) r.copy.text.push_back('\n');
}

void ended(void* context, const TaggedMessage&, bool closed) {
    Reading& r = *static_cast<Reading*>(context);
    if (closed) r.events.take(r.events.context, r.copy);
}

void broken(void* context, BrokenFrame how, long long at) {
    Reading& r = *static_cast<Reading*>(context);
    r.events.broken(r.events.context, how, at);
}

// The file's bytes as read, into the digest on the way.
long read_digested(void* context, std::uint8_t* into, std::size_t capacity) {
    Reading& r = *static_cast<Reading*>(context);
    const long got = r.below.read(r.below.context, into, capacity);
    for (long i = 0; i < got; ++i) {
        r.digest ^= into[i];
        r.digest *= 0x100000001B3ull;
    }
    return got;
}

// The conversion's output, read as it is written: nothing of it is kept.
long into_reader(void* context, const std::uint8_t* bytes, std::size_t n) {
    read_tagged_bytes(*static_cast<TaggedReader*>(context), bytes, n);
    return 0;
}

// The conversion's buffers, made on the first log.
ConversionStorage* conversion_storage(InputReading& in) {
    if (!in.buffers) {
        in.buffers = new (std::nothrow) ConversionBuffers;
        if (!in.buffers) return nullptr;
        wire_conversion_storage(in.storage, *in.buffers, true);
    }
    return &in.storage;
}

struct Walking {
    InputVisitor visitor;
};

void walked_log(void* context, const WalkedLog& log) {
    const InputVisitor& v = static_cast<Walking*>(context)->visitor;
    if (log.standard_input || log.system_file) {
        v.problem(v.context, log.log, true, "not a file that can be read", 0);
        return;
    }
    // The reading walk tells tagged files among the logs.
    v.input(v.context, log.log, is_tagged_file_name(log.log));
}

void walk_problem(void* context, const char* path, WalkProblem kind, const char* what, long error) {
    const InputVisitor& v = static_cast<Walking*>(context)->visitor;
    v.problem(v.context, path, kind == WalkProblem::failed, what, error);
}

// Two logs that would give one output are both read: the archive writes none.
void no_collision(void*, const char*, const char*, const char*) {}

}  // namespace

bool file_facts(const char* path, long long& size, long long& modified, bool& is_folder) {
    PathFacts facts{};
    if (sys_path_facts(path, facts) != 0) return false;
    is_folder = facts.kind == PathKind::folder;
    size = facts.size;
    modified = facts.modified;
    return facts.kind == PathKind::file || is_folder;
}

InputRead read_copies(InputReading& reading, const char* path, bool tagged, const Settings& settings,
                      const CopyEvents& events) {
    Reading& r = reading.reading;
    InputRead result{0, false, 0, {InputChange::none, 0, -1}, 0, 0, 0};
    // The file's facts by its name as the read begins: a later add that
    // finds them changed reads it again.
    PathFacts named{};
    sys_path_facts(path, named);
    result.size = named.size;
    result.modified = named.modified;
    ConversionStorage* storage = tagged ? nullptr : conversion_storage(reading);
    if (!tagged && !storage) {
        result.read_error = ENOMEM;
        return result;
    }
    const long fd = sys_open_for_reading(path);
    if (fd < 0) {
        result.read_error = static_cast<int>(-fd);
        result.not_opened = true;
        return result;
    }
    StandardInput in;
    set_standard_input(in, static_cast<int>(fd));
    r.below = input_source(&in);
    r.events = events;
    r.tagged = tagged;
    r.digest = 0xCBF29CE484222325ull;
    start_tagged_reader(r.reader, TaggedEvents{&r, begun, line, ended, broken});
    const ByteSource source{read_digested, &r};
    const InputCheck check = input_check(&in);
    if (tagged) {
        for (;;) {
            const long got = source.read(source.context, r.block, sizeof r.block);
            if (got < 0) result.read_error = static_cast<int>(-got);
            if (got <= 0) break;
            read_tagged_bytes(r.reader, r.block, static_cast<std::size_t>(got));
        }
        if (!result.read_error && check.verdict) result.change = check.verdict(check.context);
    } else {
        // One stream on this thread: the copies go into the store as the
        // conversion writes them.
        ConversionInput input;
        input.in = source;
        input.check = check;
        ConversionOutput output;
        output.out = ByteSink{into_reader, &r.reader};
        const ConversionReport report = run_conversion(settings, input, output, RunProcessors{1, 1, 0}, *storage);
        result.read_error = report.read_error;
        result.write_error = report.write_error;
        result.change = report.change;
    }
    finish_tagged_reader(r.reader);
    sys_close(static_cast<int>(fd));
    result.digest = r.digest;
    return result;
}

InputSign first_block_sign(InputReading& reading, const char* path) {
    const long fd = sys_open_for_reading(path);
    if (fd < 0) return InputSign::none;
    std::uint8_t* block = reading.reading.block;
    const std::size_t room = sizeof reading.reading.block;
    std::size_t n = 0;
    while (n < room) {
        const long got = sys_read(static_cast<int>(fd), block + n, room - n);
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    sys_close(static_cast<int>(fd));
    return sign_of_first_block(block, n);
}

void walk_inputs(const std::vector<std::string>& paths, const InputVisitor& visitor) {
    std::vector<char*> given;
    given.reserve(paths.size());
    for (const std::string& path : paths) given.push_back(const_cast<char*>(path.c_str()));
    Walking walking{visitor};
    walk_paths(nullptr, given.data(), static_cast<int>(given.size()),
               WalkVisitor{&walking, walked_log, walk_problem, no_collision, true, true});
}

}  // namespace talvern
