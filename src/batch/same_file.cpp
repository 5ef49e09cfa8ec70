#include "batch/same_file.h"

#include <cstring>

#include "sys/descriptors.h"
#include "sys/files.h"
#include "walk/walk.h"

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

namespace {

struct LogLook {
    Identity in;
    Identity out;
    Reporter* reporter;
    bool found;  // a log is standard output: said at once (its name lasts only the call)
};

void look_at_log(void* context, const WalkedLog& log) {
    auto& look = *static_cast<LogLook*>(context);
    if (look.found || log.system_file) return;
    const Identity input = log.standard_input ? look.in : Identity{log.facts.volume, log.facts.index};
    if (!same(input, look.out)) return;
    say_same(*look.reporter, log.log);
    look.found = true;
}

void no_problem(void*, const char*, WalkProblem, const char*, long) {}
void no_collision(void*, const char*, const char*, const char*) {}

}  // namespace

bool output_is_a_log(const BatchOptions& options, int in_fd, int out_fd, Reporter& reporter) {
    bool writes_out = false;
    for (int i = 0; i < options.path_count; ++i) writes_out = writes_out || std::strcmp(options.paths[i], "-") == 0;
    if (!writes_out) return false;
    LogLook look{of_descriptor(in_fd), of_descriptor(out_fd), &reporter, false};
    if (look.out.index == 0) return false;
    walk_paths(options.output_dir, options.paths, options.path_count,
               WalkVisitor{&look, look_at_log, no_problem, no_collision, true, nullptr});
    return look.found;
}

}  // namespace talvern
