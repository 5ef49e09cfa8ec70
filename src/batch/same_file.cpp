#include "batch/same_file.h"

#include <cstring>

#include "sys/descriptors.h"
#include "sys/files.h"

namespace talvern {

namespace {

struct Identity {
    std::uint64_t volume;
    std::uint64_t index;  // 0: unknown
};

Identity of_descriptor(int fd) {
    DescriptorFacts facts;
    if (sys_descriptor_facts(fd, facts) != 0 || facts.kind != DescriptorKind::regular) return Identity{0, 0};
    return Identity{facts.volume, facts.index};
}

bool same(const Identity& a, const Identity& b) { return a.index != 0 && sys_same_file(a.volume, a.index, b.volume, b.index); }

void say_same(Reporter& reporter, const char* name) {
    begin_line(reporter, name);
    write_text(*reporter.errors, std::strcmp(name, "-") == 0 ? "standard output is the file standard input reads"
                                                             : "standard output is this same file");
    write_text(*reporter.errors, ": send the output to another file (nothing is read or written)");
    end_line(reporter);
    flush_writer(*reporter.errors);
}

}  // namespace

bool output_is_a_path(const BatchOptions& options, int in_fd, int out_fd, Reporter& reporter) {
    const Identity out = of_descriptor(out_fd);
    if (out.index == 0) return false;
    for (int i = 0; i < options.path_count; ++i) {
        const char* name = options.paths[i];
        Identity input{0, 0};
        if (std::strcmp(name, "-") == 0) {
            input = of_descriptor(in_fd);
        } else {
            // A path that cannot be looked at is named when it is read.
            PathFacts facts{};
            if (sys_path_facts(name, facts) == 0 && facts.kind == PathKind::file) input = Identity{facts.volume, facts.index};
        }
        if (same(input, out)) {
            say_same(reporter, name);
            return true;
        }
    }
    return false;
}

bool output_is_a_log(const JobList& list, int in_fd, int out_fd, Reporter& reporter) {
    bool writes_out = false;
    for (const Job& job : list.jobs) writes_out = writes_out || job.standard_input;
    if (!writes_out) return false;
    const Identity out = of_descriptor(out_fd);
    if (out.index == 0) return false;
    for (const Job& job : list.jobs) {
        const Identity input = job.standard_input ? of_descriptor(in_fd) : Identity{job.volume, job.index};
        if (same(input, out)) {
            say_same(reporter, text_at(list, job.log));
            return true;
        }
    }
    return false;
}

}  // namespace talvern
