// Inputs read into copies, and folders into inputs.
#include "archive/inputs.h"

#include <algorithm>
#include <cstring>

#include "base/conversion_state.h"
#include "walk/log_names.h"
#include "convert/conversion.h"
#include "io/log_reader.h"
#include "io/log_writer.h"
#include "sys/descriptors.h"
#include "sys/files.h"

namespace talvern {

namespace {

struct Reading {
    CopyEvents events;
    bool tagged;
    MessageCopy copy;
    TaggedReader reader;
    int fd;
    std::uint64_t digest;
    std::uint8_t block[64 * 1024];
    std::uint8_t tagged_block[16 * 1024];
};

Reading g_reading;  // large; the program reads one input at a time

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

long read_file(void* context, std::uint8_t* into, std::size_t capacity) {
    Reading& r = *static_cast<Reading*>(context);
    const long got = sys_read(r.fd, into, capacity);
    for (long i = 0; i < got; ++i) {
        r.digest ^= into[i];
        r.digest *= 0x100000001B3ull;
    }
    return got;
}

long into_reader(void* context, const std::uint8_t* bytes, std::size_t n) {
    read_tagged_bytes(*static_cast<TaggedReader*>(context), bytes, n);
    return 0;
}

}  // namespace

bool file_facts(const char* path, long long& size, long long& modified, bool& is_folder) {
    PathFacts facts{};
    if (sys_path_facts(path, facts) != 0) return false;
    is_folder = facts.kind == PathKind::folder;
    size = facts.size;
    modified = facts.modified;
    return facts.kind == PathKind::file || is_folder;
}

InputRead read_copies(const char* path, bool tagged, const Settings& settings, const CopyEvents& events) {
    Reading& r = g_reading;
    InputRead result{0, false, 0, 0, 0};
    // The file's facts by its name, before and after, as add compares them
    // with a later add's (and the descriptor's, for a change while read).
    PathFacts named_before{}, named_after{};
    sys_path_facts(path, named_before);
    const long fd = sys_open_for_reading(path);
    if (fd < 0) {
        result.error = static_cast<int>(-fd);
        return result;
    }
    r.fd = static_cast<int>(fd);
    r.events = events;
    r.tagged = tagged;
    r.digest = 0xCBF29CE484222325ull;
    DescriptorFacts before{}, after{};
    sys_descriptor_facts(r.fd, before);
    start_tagged_reader(r.reader, TaggedEvents{&r, begun, line, ended, broken});
    const ByteSource source{read_file, &r};
    if (tagged) {
        for (;;) {
            const long got = source.read(source.context, r.block, sizeof r.block);
            if (got < 0) result.error = static_cast<int>(-got);
            if (got <= 0) break;
            read_tagged_bytes(r.reader, r.block, static_cast<std::size_t>(got));
        }
    } else {
        LogReader log = make_log_reader(source, r.block, sizeof r.block);
        LogWriter out = make_log_writer(ByteSink{into_reader, &r.reader}, r.tagged_block, sizeof r.tagged_block);
        convert_lines(settings, ConversionState{}, log, out);
        flush_writer(out);
        result.error = log.read_error;
    }
    finish_tagged_reader(r.reader);
    sys_descriptor_facts(r.fd, after);
    sys_close(r.fd);
    sys_path_facts(path, named_after);
    result.changed = before.size != after.size || before.modified_seconds != after.modified_seconds ||
                     before.modified_nanoseconds != after.modified_nanoseconds ||
                     named_before.size != named_after.size || named_before.modified != named_after.modified;
    result.size = named_after.size;
    result.modified = named_after.modified;
    result.digest = r.digest;
    return result;
}

InputSign first_block_sign(const char* path) {
    const long fd = sys_open_for_reading(path);
    if (fd < 0) return InputSign::none;
    std::size_t n = 0;
    while (n < sizeof g_reading.block) {
        const long got = sys_read(static_cast<int>(fd), g_reading.block + n, sizeof g_reading.block - n);
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    sys_close(static_cast<int>(fd));
    return sign_of_first_block(g_reading.block, n);
}

bool is_tagged_name(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* e = name + n - 4;
    return e[0] == '.' && (e[1] | 0x20) == 't' && (e[2] | 0x20) == 'a' && (e[3] | 0x20) == 'g';
}

long folder_inputs(const std::string& folder, std::vector<std::string>& paths) {
    static SysFolder listing;
    std::vector<std::string> names;
    long opened = sys_open_folder(listing, folder.c_str());
    if (opened < 0) return opened;
    long got;
    while ((got = sys_next_in_folder(listing)) == 1) {
        if (listing.name[0] != '.' && !listing.hidden) names.emplace_back(listing.name);
    }
    sys_close_folder(listing);
    if (got < 0) return got;
    std::sort(names.begin(), names.end());
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    long failed = 0;
    for (const std::string& name : names) {
        const std::string path = base + name;
        long long size, modified;
        bool is_folder = false;
        if (!file_facts(path.c_str(), size, modified, is_folder)) continue;
        if (is_folder) {
            const long sub = folder_inputs(path, paths);
            if (sub < 0 && failed == 0) failed = sub;
        } else if (is_tagged_name(name.c_str())) {
            paths.push_back(path);
        } else if (is_log_name(name.c_str())) {
            char tagged[1100];
            if (output_name(name.c_str(), tagged, sizeof tagged) &&
                std::binary_search(names.begin(), names.end(), std::string(tagged))) {
                continue;  // its tagged file stands for it
            }
            paths.push_back(path);
        }
    }
    return failed;
}

}  // namespace talvern
