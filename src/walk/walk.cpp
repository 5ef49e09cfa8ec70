// The walk: the paths given grouped by the folder their outputs go to,
// each group's folders listed together so that two logs that would give
// one output are known, then the logs told in order and the sub-folders
// walked in place.
#include "walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "walk/log_names.h"

namespace talvern {

namespace {

constexpr std::size_t kNameBytes = 1024;

struct Identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const Identity& o) const { return volume == o.volume && index == o.index && index != 0; }
};

// A folder whose entries are listed (`file` null), or the one entry
// `file` of a folder: a log given by itself.
struct Source {
    WalkFolder* folder = nullptr;
    std::string shown;  // the folder as shown, or the log given
    const char* file = nullptr;
};

// One output folder and the sources whose logs go into it.
struct Node {
    std::vector<Source> sources;
    Node* parent = nullptr;
    std::string name;        // its entry in the parent's output folder
    std::string out_shown;   // the output folder as shown
    WalkFolder* out = nullptr;
    bool out_tried = false;
    long out_error = 0;
    int depth = 0;
};

struct Walk {
    const char* output_dir;
    const WalkVisitor& visitor;
    std::vector<Identity> roots;       // the folders given
    std::vector<Identity> given_logs;  // the logs given by themselves
};

struct Entry {
    std::string name;
    int source;
    bool hidden;
    long looked;
    EntryFacts facts;
    std::string output;  // a log's output name; empty for other entries
    enum Use : std::uint8_t { none, log, folder, tagged } use = none;
    bool collides = false;
    bool dropped = false;  // the same log as an earlier entry
};

std::string joined(const std::string& folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && !sys_is_separator(path.back())) path += sys_path_separator();
    path += name;
    return path;
}

void problem(Walk& walk, const std::string& path, WalkProblem kind, const char* what, long error) {
    walk.visitor.problem(walk.visitor.context, path.c_str(), kind, what, error);
}

// Removes what runs that were killed left in `dir`.
void sweep(const Walk& walk, const SysDir& dir) {
    if (walk.visitor.looks_only) return;
    SysFolder listing;
    if (sys_list_dir(listing, dir) != 0) return;
    while (sys_next_in_folder(listing) > 0) {
        if (is_temporary_name(listing.name)) sys_remove_leftover_at(dir, listing.name);
    }
    sys_close_folder(listing);
}

// Makes the folders of a path the user gave, each by its name.
long make_folders_along(std::string path) {
    for (std::size_t at = 1; at < path.size(); ++at) {
        if (!sys_is_separator(path[at]) || sys_is_separator(path[at - 1])) continue;
        const char kept = path[at];
        path[at] = 0;
        const long made = sys_make_folder(path.c_str());
        path[at] = kept;
        if (made != 0 && made != -EEXIST) return made;
    }
    const long made = sys_make_folder(path.c_str());
    return made == -EEXIST ? 0 : made;
}

// A new folder record, to open; null where memory is short.
WalkFolder* new_folder() { return new (std::nothrow) WalkFolder; }

// Keeps `folder` where `opened` (its opening) is 0; else lets it go.
long kept(WalkFolder*& into, WalkFolder* folder, long opened) {
    if (opened != 0) {
        delete folder;
        folder = nullptr;
    }
    into = folder;
    return opened;
}

long open_named(WalkFolder*& into, const char* path) {
    WalkFolder* folder = new_folder();
    return folder ? kept(into, folder, sys_open_dir(folder->dir, path)) : -ENOMEM;
}

long open_entry(WalkFolder*& into, const WalkFolder& parent, const char* name) {
    WalkFolder* folder = new_folder();
    return folder ? kept(into, folder, sys_open_dir_at(folder->dir, parent.dir, name)) : -ENOMEM;
}

// Opens (making it where needed, unless the walk only looks) the node's
// output folder; once.
void open_output(const Walk& walk, Node& node) {
    if (node.out_tried) return;
    node.out_tried = true;
    long opened;
    if (!node.parent) {
        opened = open_named(node.out, node.out_shown.c_str());
        if (opened == -ENOENT && !walk.visitor.looks_only) {
            const long made = make_folders_along(node.out_shown);
            opened = made != 0 ? made : open_named(node.out, node.out_shown.c_str());
        }
    } else {
        open_output(walk, *node.parent);
        opened = node.parent->out_error;
        if (opened == 0 && walk.visitor.looks_only) {
            opened = open_entry(node.out, *node.parent->out, node.name.c_str());
        } else if (opened == 0) {
            const long made = sys_make_dir_at(node.parent->out->dir, node.name.c_str());
            opened = made != 0 && made != -EEXIST ? made : open_entry(node.out, *node.parent->out, node.name.c_str());
        }
    }
    node.out_error = opened;
    if (opened == 0) sweep(walk, node.out->dir);
}

// Outputs beside their logs: the output folder is the first source's.
void output_beside(Node& node) {
    node.out_tried = true;
    node.out = node.sources[0].folder;
    hold_folder(node.out);
}

void let_go_node(Node& node) {
    for (Source& source : node.sources) let_go_folder(source.folder);
    let_go_folder(node.out);
}

char folded(char c, bool fold) { return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders outputs as the system tells names apart.
int compare_outputs(const std::string& a, const std::string& b, bool fold) {
    for (std::size_t i = 0;; ++i) {
        const char x = i < a.size() ? folded(a[i], fold) : 0;
        const char y = i < b.size() ? folded(b[i], fold) : 0;
        if (x != y || !x) return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    }
}

// Lists the node's sources into `entries`, sorted by name (and source);
// a folder that cannot be listed is said as failed.
void list_sources(Walk& walk, Node& node, std::vector<Entry>& entries) {
    for (std::size_t s = 0; s < node.sources.size(); ++s) {
        const Source& source = node.sources[s];
        if (source.file) {
            entries.push_back(Entry{source.file, static_cast<int>(s), false, 0, {}, {}});
            continue;
        }
        SysFolder listing;
        const long opened = sys_list_dir(listing, source.folder->dir);
        if (opened != 0) {
            problem(walk, source.shown, WalkProblem::failed, "cannot be read", opened);
            continue;
        }
        long got;
        while ((got = sys_next_in_folder(listing)) > 0) {
            entries.push_back(Entry{listing.name, static_cast<int>(s), listing.hidden, 0, {}, {}});
        }
        sys_close_folder(listing);
        if (got < 0) problem(walk, source.shown, WalkProblem::failed, "cannot be read to its end", got);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

bool is_given(const std::vector<Identity>& given, const Identity& identity) {
    return std::find(given.begin(), given.end(), identity) != given.end();
}

// What the entry is to the walk; says each one passed over or failed.
void classify(Walk& walk, Node& node, Entry& e) {
    const Source& source = node.sources[static_cast<std::size_t>(e.source)];
    const char* name = e.name.c_str();
    const bool tagged = walk.visitor.tagged && is_tagged_name(name);
    const bool log_name = tagged || (source.file ? true : is_log_name(name));
    if (!source.file && (name[0] == '.' || e.hidden)) return;
    const std::string path = source.file ? source.shown : joined(source.shown, name);
    e.looked = sys_entry_facts(source.folder->dir, name, e.facts);
    const PathFacts& f = e.facts.path;
    if (e.looked != 0) {
        if (log_name || e.looked == -ENAMETOOLONG) problem(walk, path, WalkProblem::failed, "cannot be read", e.looked);
        return;
    }
    if (f.kind == PathKind::folder && f.is_link) {
        // A link to a folder is not followed: no loop, nothing outside the tree.
        if (!source.file) problem(walk, path, WalkProblem::passed_over, "passed over: a link to a folder", 0);
        return;
    }
    if (f.kind == PathKind::folder) {
        if (source.file) return;
        // A folder given by itself is walked as its own; outputs beside
        // their logs, it is not walked a second time here.
        const Identity self{f.volume, f.index};
        if (!walk.output_dir && is_given(walk.roots, self)) return;
        e.use = Entry::folder;
        return;
    }
    if (!log_name) return;
    if (f.kind == PathKind::missing) {
        problem(walk, path, WalkProblem::failed,
                e.facts.loop      ? "cannot be read: the link is in a loop of links"
                : f.is_link       ? "cannot be read: the link leads to nothing"
                                  : "cannot be read: there is no such file or folder",
                0);
        return;
    }
    if (f.kind == PathKind::other) {
        problem(walk, path, WalkProblem::passed_over, "passed over: not a file (a FIFO, a socket or a device)", 0);
        return;
    }
    // As the kernel's rule for links in shared folders: a link is followed
    // only where whoever made it owns what it leads to, or is root.
    if (f.is_link && e.facts.link_owner != e.facts.owner && e.facts.link_owner != 0) {
        problem(walk, path, WalkProblem::passed_over, "passed over: a link to a file of another owner", 0);
        return;
    }
    // Outputs beside their logs: a log given by itself is converted there.
    if (!walk.output_dir && !source.file && node.depth > 0 && is_given(walk.given_logs, Identity{f.volume, f.index}))
        return;
    if (tagged) {
        e.use = Entry::tagged;
        return;
    }
    char output[kNameBytes];
    if (!output_name(name, output, sizeof output)) {
        problem(walk, path, WalkProblem::failed, "cannot be converted", -ENAMETOOLONG);
        return;
    }
    e.output = output;
    e.use = Entry::log;
}

// Marks the logs of one output folder that give one output; drops a log
// given twice.
void find_collisions(Walk& walk, Node& node, std::vector<Entry>& entries) {
    const bool fold = sys_names_ignore_case();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].use == Entry::log) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compare_outputs(entries[a].output, entries[b].output, fold) < 0;
    });
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && compare_outputs(entries[order[start]].output, entries[order[end]].output, fold) == 0)
            ++end;
        for (std::size_t i = start + 1; i < end; ++i) {
            Entry& a = entries[order[i]];
            for (std::size_t j = start; j < i && !a.dropped; ++j) {
                const Entry& b = entries[order[j]];
                if (!b.dropped && Identity{a.facts.path.volume, a.facts.path.index} ==
                                      Identity{b.facts.path.volume, b.facts.path.index})
                    a.dropped = true;
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = start; i < end; ++i) kept += entries[order[i]].dropped ? 0 : 1;
        if (kept > 1) {
            for (std::size_t i = start; i < end; ++i) {
                Entry& e = entries[order[i]];
                if (e.dropped) continue;
                std::size_t other = start;
                while (other == i || entries[order[other]].dropped) ++other;
                e.collides = true;
                const Entry& o = entries[order[other]];
                const Source& mine = node.sources[static_cast<std::size_t>(e.source)];
                const Source& theirs = node.sources[static_cast<std::size_t>(o.source)];
                const std::string log = mine.file ? mine.shown : joined(mine.shown, e.name.c_str());
                const std::string with = theirs.file ? theirs.shown : joined(theirs.shown, o.name.c_str());
                const std::string output = joined(node.out_shown, e.output.c_str());
                walk.visitor.collision(walk.visitor.context, log.c_str(), output.c_str(), with.c_str());
            }
        }
        start = end;
    }
}

// Leaves out the logs of a folder that have a tagged file of their
// output's name beside them (where the walk tells tagged files).
void drop_tagged_logs(const Walk& walk, std::vector<Entry>& entries) {
    if (!walk.visitor.tagged) return;
    const bool fold = sys_names_ignore_case();
    for (Entry& e : entries) {
        if (e.use != Entry::log || e.dropped) continue;
        for (const Entry& t : entries) {
            if (t.use == Entry::tagged && t.source == e.source && compare_outputs(t.name, e.output, fold) == 0) {
                e.use = Entry::none;
                break;
            }
        }
    }
}

void tell_tagged(Walk& walk, Node& node, const Entry& e) {
    const Source& source = node.sources[static_cast<std::size_t>(e.source)];
    const std::string path = source.file ? source.shown : joined(source.shown, e.name.c_str());
    WalkedLog told{};
    told.log = path.c_str();
    told.output = path.c_str();
    told.folder = source.folder;
    told.name = e.name.c_str();
    told.output_name = e.name.c_str();
    told.facts = e.facts.path;
    told.mode = e.facts.mode;
    told.follow_link = e.facts.path.is_link;
    walk.visitor.tagged(walk.visitor.context, told);
}

void tell_log(Walk& walk, Node& node, const Entry& e) {
    if (e.use == Entry::tagged) {
        tell_tagged(walk, node, e);
        return;
    }
    const Source& source = node.sources[static_cast<std::size_t>(e.source)];
    const std::string log = source.file ? source.shown : joined(source.shown, e.name.c_str());
    const std::string output = joined(node.out_shown, e.output.c_str());
    if (!e.collides) open_output(walk, node);
    WalkedLog told{};
    told.log = log.c_str();
    told.output = output.c_str();
    told.folder = source.folder;
    told.name = e.name.c_str();
    told.output_folder = node.out_error == 0 ? node.out : nullptr;
    told.output_folder_error = node.out_error;
    told.output_name = e.output.c_str();
    told.facts = e.facts.path;
    told.mode = e.facts.mode;
    told.follow_link = e.facts.path.is_link;
    told.collides = e.collides;
    walk.visitor.log(walk.visitor.context, told);
}

void walk_node(Walk& walk, Node& node);

void walk_child(Walk& walk, Node& node, const std::vector<Entry>& entries, std::size_t first, std::size_t end) {
    Node child;
    child.parent = &node;
    child.depth = node.depth + 1;
    child.name = entries[first].name;
    child.out_shown = joined(node.out_shown, child.name.c_str());
    for (std::size_t i = first; i < end; ++i) {
        const Entry& e = entries[i];
        if (e.use != Entry::folder) continue;
        const Source& parent = node.sources[static_cast<std::size_t>(e.source)];
        Source source;
        source.shown = joined(parent.shown, e.name.c_str());
        const long opened = open_entry(source.folder, *parent.folder, e.name.c_str());
        if (opened != 0) {
            problem(walk, source.shown, WalkProblem::failed, "cannot be read", opened);
            continue;
        }
        child.sources.push_back(source);
    }
    if (child.sources.empty()) return;
    if (!walk.output_dir) {
        output_beside(child);
        child.out_shown = child.sources[0].shown;
        sweep(walk, child.out->dir);
    }
    walk_node(walk, child);
    let_go_node(child);
}

void walk_node(Walk& walk, Node& node) {
    std::vector<Entry> entries;
    list_sources(walk, node, entries);
    for (Entry& e : entries) classify(walk, node, e);
    drop_tagged_logs(walk, entries);
    find_collisions(walk, node, entries);
    for (std::size_t i = 0; i < entries.size();) {
        const Entry& e = entries[i];
        if ((e.use == Entry::log || e.use == Entry::tagged) && !e.dropped) tell_log(walk, node, e);
        if (e.use != Entry::folder) {
            ++i;
            continue;
        }
        // One name's folders in every source: one output folder.
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].name == e.name) ++end;
        for (std::size_t k = i; k < end; ++k) {
            const Entry& other = entries[k];
            if ((other.use == Entry::log || other.use == Entry::tagged) && !other.dropped && k != i)
                tell_log(walk, node, other);
        }
        walk_child(walk, node, entries, i, end);
        i = end;
    }
}

// A path the user gave, as the walk starts from it.
struct Given {
    enum Kind : std::uint8_t { skip, standard_input, system_file, folder, file } kind = skip;
    Source source;
    Identity output;  // the folder its outputs go to, outputs beside their logs
    bool walked = false;
};

// The folder of a log given by itself ("." for a bare name).
std::string folder_of(const char* path) {
    const char* name = last_component(path);
    const std::string folder(path, static_cast<std::size_t>(name - path));
    return folder.empty() ? std::string(".") : folder;
}

void look_at_given(Walk& walk, const char* path, Given& given) {
    if (std::strcmp(path, "-") == 0) {
        given.kind = Given::standard_input;
        return;
    }
    PathFacts facts;
    const long looked = sys_path_facts(path, facts);
    if (looked == -ELOOP) {
        problem(walk, path, WalkProblem::failed, "cannot be read: the link is in a loop of links", 0);
        return;
    }
    if (looked != 0) {
        problem(walk, path, WalkProblem::failed, "cannot be read", looked);
        return;
    }
    if (facts.kind == PathKind::missing) {
        problem(walk, path, WalkProblem::failed,
                facts.is_link ? "cannot be read: the link leads to nothing"
                              : "cannot be read: there is no such file or folder",
                0);
        return;
    }
    if (facts.kind != PathKind::folder && sys_is_system_path(path)) {
        given.kind = Given::system_file;
        return;
    }
    if (facts.kind == PathKind::other) {
        problem(walk, path, WalkProblem::failed, "is not a file or a folder", 0);
        return;
    }
    given.source.shown = path;
    const bool folder = facts.kind == PathKind::folder;
    const long opened = open_named(given.source.folder, folder ? path : folder_of(path).c_str());
    if (opened != 0) {
        problem(walk, path, WalkProblem::failed, "cannot be read", opened);
        return;
    }
    sys_dir_identity(given.source.folder->dir, given.output.volume, given.output.index);
    if (folder) {
        given.kind = Given::folder;
        walk.roots.push_back(given.output);
    } else {
        given.kind = Given::file;
        given.source.file = last_component(path);
        walk.given_logs.push_back(Identity{facts.volume, facts.index});
    }
}

}  // namespace

void hold_folder(WalkFolder* folder) { folder->holds.fetch_add(1, std::memory_order_relaxed); }

void let_go_folder(WalkFolder* folder) {
    if (!folder || folder->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    sys_close_dir(folder->dir);
    delete folder;
}

void walk_paths(const char* output_dir, char* const* paths, int count, const WalkVisitor& visitor) {
    Walk walk{output_dir, visitor, {}, {}};
    std::vector<Given> given(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::size_t i = 0; i < given.size(); ++i) look_at_given(walk, paths[i], given[i]);
    for (std::size_t i = 0; i < given.size(); ++i) {
        Given& g = given[i];
        if (g.kind == Given::standard_input || g.kind == Given::system_file) {
            WalkedLog told{};
            told.log = paths[i];
            told.output = paths[i];
            told.standard_input = g.kind == Given::standard_input;
            told.system_file = g.kind == Given::system_file;
            visitor.log(visitor.context, told);
            continue;
        }
        if (g.kind == Given::skip || g.walked) continue;
        // The paths whose outputs go to one folder, walked together: all
        // of them under --output-dir, else those of one folder.
        Node node;
        for (std::size_t j = i; j < given.size(); ++j) {
            Given& h = given[j];
            if ((h.kind != Given::folder && h.kind != Given::file) || h.walked) continue;
            if (!output_dir && !(h.output == g.output)) continue;
            h.walked = true;
            node.sources.push_back(h.source);
        }
        if (output_dir) {
            node.out_shown = output_dir;
        } else {
            output_beside(node);
            const Source& first = node.sources[0];
            node.out_shown = first.file ? std::string(first.shown, 0, static_cast<std::size_t>(
                                                                          last_component(first.shown.c_str()) -
                                                                          first.shown.c_str()))
                                        : first.shown;
            sweep(walk, node.out->dir);
        }
        walk_node(walk, node);
        let_go_node(node);
    }
}

}  // namespace talvern
