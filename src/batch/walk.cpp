// The walk through the folders given: the logs, their outputs, and what
// killed runs left behind.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "batch/jobs.h"
#include "batch/names.h"
#include "sys/files.h"

namespace talvern {

namespace {

struct Walk {
    const BatchOptions& options;
    JobList& list;
    Reporter& reporter;
};

std::size_t add_text(JobList& list, const char* text, std::size_t n) {
    const std::size_t at = list.bytes.size();
    list.bytes.insert(list.bytes.end(), text, text + n);
    list.bytes.push_back(0);
    return at;
}

std::string joined(const std::string& folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && !sys_is_separator(path.back())) path += sys_path_separator();
    path += name;
    return path;
}

void say_failure(Walk& walk, const char* path, const char* what, long failure) {
    begin_line(walk.reporter, path);
    write_text(*walk.reporter.errors, what);
    if (failure) {
        write_text(*walk.reporter.errors, ": ");
        write_text(*walk.reporter.errors, std::strerror(static_cast<int>(-failure)));
    }
    end_line(walk.reporter);
    ++walk.list.problems;
}

void add_job(Walk& walk, const std::string& log, const std::string& output_folder, const char* name,
             const PathFacts& facts) {
    char output[kMaxPathBytes];
    if (!output_name(name, output, sizeof output)) {
        say_failure(walk, log.c_str(), "cannot be converted", -ENAMETOOLONG);
        return;
    }
    const std::string target = joined(output_folder, output);
    if (target.size() >= kMaxPathBytes || log.size() >= kMaxPathBytes) {
        say_failure(walk, log.c_str(), "cannot be converted", -ENAMETOOLONG);
        return;
    }
    Job job{};
    job.log = add_text(walk.list, log.data(), log.size());
    job.output = add_text(walk.list, target.data(), target.size());
    job.size = facts.size;
    job.modified = facts.modified;
    job.volume = facts.volume;
    job.index = facts.index;
    walk.list.jobs.push_back(job);
}

// Removes what runs that were killed left in `folder`, given its names.
void remove_leftovers(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (is_temporary_name(name.c_str())) sys_remove_leftover(joined(folder, name.c_str()).c_str());
    }
}

// Reads the names in `folder` (and which are marked hidden); answers 0,
// or the failure of the opening (positive: of a later read).
long list_folder(const std::string& folder, std::vector<std::string>& names, std::vector<bool>& hidden) {
    SysFolder listing;
    const long opened = sys_open_folder(listing, folder.c_str());
    if (opened != 0) return opened;
    long got;
    while ((got = sys_next_in_folder(listing)) > 0) {
        names.emplace_back(listing.name);
        hidden.push_back(listing.hidden);
    }
    sys_close_folder(listing);
    return got < 0 ? -got : 0;
}

void sweep_output_folder(const std::string& folder) {
    std::vector<std::string> names;
    std::vector<bool> hidden;
    if (list_folder(folder, names, hidden) == 0) remove_leftovers(folder, names);
}

void walk_folder(Walk& walk, const std::string& folder, const std::string& output_folder) {
    std::vector<std::string> names;
    std::vector<bool> hidden;
    const long listed = list_folder(folder, names, hidden);
    if (listed < 0) {
        say_failure(walk, folder.c_str(), "cannot be read", listed);
        return;
    }
    if (listed > 0) say_failure(walk, folder.c_str(), "cannot be read to its end", -listed);
    if (walk.options.output_dir) {
        sweep_output_folder(output_folder);
    } else {
        remove_leftovers(folder, names);
    }
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    for (const std::size_t i : order) {
        const char* name = names[i].c_str();
        if (name[0] == '.' || hidden[i]) continue;
        const std::string path = joined(folder, name);
        PathFacts facts;
        const long looked = sys_path_facts(path.c_str(), facts);
        if (looked != 0) {
            if (is_log_name(name)) say_failure(walk, path.c_str(), "cannot be read", looked);
            continue;
        }
        // A link to a folder is not followed: no loop, nothing outside the tree.
        if (facts.kind == PathKind::folder && !facts.is_link) {
            walk_folder(walk, path, joined(output_folder, name));
        } else if (is_log_name(name)) {
            if (facts.kind == PathKind::file) {
                add_job(walk, path, output_folder, name, facts);
            } else if (facts.kind == PathKind::missing) {
                say_failure(walk, path.c_str(), "cannot be read: the link leads to nothing", 0);
            }
        }
    }
}

// The folder of a log given by itself.
std::string folder_of(const char* path) {
    const char* name = last_component(path);
    return std::string(path, static_cast<std::size_t>(name - path));
}

}  // namespace

void find_logs(const BatchOptions& options, JobList& list, Reporter& reporter) {
    Walk walk{options, list, reporter};
    for (int i = 0; i < options.path_count; ++i) {
        const char* path = options.paths[i];
        if (std::strcmp(path, "-") == 0) {
            Job job{};
            job.log = add_text(list, path, 1);
            job.output = job.log;
            job.standard_input = true;
            list.jobs.push_back(job);
            continue;
        }
        PathFacts facts;
        const long looked = sys_path_facts(path, facts);
        if (looked != 0) {
            say_failure(walk, path, "cannot be read", looked);
        } else if (facts.kind == PathKind::missing) {
            say_failure(walk, path, facts.is_link ? "cannot be read: the link leads to nothing"
                                                  : "cannot be read: there is no such file or folder",
                        0);
        } else if (facts.kind == PathKind::folder) {
            walk_folder(walk, path, options.output_dir ? std::string(options.output_dir) : std::string(path));
        } else if (facts.kind == PathKind::file) {
            const std::string folder = options.output_dir ? std::string(options.output_dir) : folder_of(path);
            if (!options.output_dir) sweep_output_folder(folder.empty() ? std::string(".") : folder);
            add_job(walk, path, folder, last_component(path), facts);
        } else {
            say_failure(walk, path, "is not a file or a folder", 0);
        }
    }
}

namespace {

char folded(char c, bool fold) { return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders outputs as the system tells names apart.
int compare_outputs(const char* a, const char* b, bool fold) {
    for (;; ++a, ++b) {
        const char x = folded(*a, fold), y = folded(*b, fold);
        if (x != y || !x) return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    }
}

}  // namespace

void mark_collisions(JobList& list, Reporter& reporter) {
    const bool fold = sys_names_ignore_case();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < list.jobs.size(); ++i) {
        if (!list.jobs[i].standard_input) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compare_outputs(text_at(list, list.jobs[a].output), text_at(list, list.jobs[b].output), fold) < 0;
    });
    std::vector<bool> dropped(list.jobs.size(), false);
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        const char* output = text_at(list, list.jobs[order[start]].output);
        while (end < order.size() && compare_outputs(output, text_at(list, list.jobs[order[end]].output), fold) == 0) ++end;
        // The same log given twice is converted once.
        for (std::size_t i = start + 1; i < end; ++i) {
            for (std::size_t j = start; j < i; ++j) {
                const Job& a = list.jobs[order[i]];
                const Job& b = list.jobs[order[j]];
                if (!dropped[order[j]] && a.volume == b.volume && a.index == b.index && a.index != 0)
                    dropped[order[i]] = true;
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = start; i < end; ++i) kept += dropped[order[i]] ? 0 : 1;
        if (kept > 1) {
            for (std::size_t i = start; i < end; ++i) {
                Job& job = list.jobs[order[i]];
                if (dropped[order[i]]) continue;
                std::size_t other = start;
                while (other == i || dropped[order[other]]) ++other;
                job.collides = true;
                begin_line(reporter, text_at(list, job.log));
                write_text(*reporter.errors, "gives the same output, ");
                write_shown_name(*reporter.errors, text_at(list, job.output), reporter.form);
                write_text(*reporter.errors, ", as ");
                write_shown_name(*reporter.errors, text_at(list, list.jobs[order[other]].log), reporter.form);
                write_text(*reporter.errors, ": neither is written");
                end_line(reporter);
            }
        }
        start = end;
    }
    std::size_t to = 0;
    for (std::size_t i = 0; i < list.jobs.size(); ++i) {
        if (!dropped[i]) list.jobs[to++] = list.jobs[i];
    }
    list.jobs.resize(to);
}

}  // namespace talvern
