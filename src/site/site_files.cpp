#include "site/site_files.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "site/sha256.h"
#include "sys/descriptors.h"
#include "sys/files.h"
#include "sys/folders.h"

namespace talvern {
namespace {

void fail(SiteFiles& files, const std::string& what) {
    if (!files.failed) files.error = what;
    files.failed = true;
}

bool make_folder(SiteFiles& files, const std::string& path) {
    const long made = sys_make_folder(path.c_str());
    PathFacts facts{};
    if (made == 0) files.made.insert(path);
    if (made == 0 || (made == -EEXIST && sys_path_facts(path.c_str(), facts) == 0 && facts.kind == PathKind::folder)) return true;
    fail(files, path + (made == -EEXIST ? ": not a folder (the site is a folder of its own)" : ": cannot make the folder"));
    return false;
}

// Whether the file at `path` holds exactly `bytes`.
bool holds(const std::string& path, const std::string& bytes) {
    const long fd = sys_open_for_reading(path.c_str());
    if (fd < 0) return false;
    std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const long n = sys_read(static_cast<int>(fd), buffer.data(), buffer.size());
        if (n < 0) {
            same = false;
            break;
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        if (at + got > bytes.size() || bytes.compare(at, got, reinterpret_cast<const char*>(buffer.data()), got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    sys_close(static_cast<int>(fd));
    return same && at == bytes.size();
}

// The last two files, flushed each before it is renamed into place.
void write_durable_file(SiteFiles& files, const std::string& name, const std::string& bytes) {
    const std::string path = files.root + "/" + name;
    const std::string temporary = ".writing-" + std::to_string(sys_process_id()) + "-" + name;
    SysDir dir;
    if (sys_open_dir(dir, files.root.c_str()) != 0) {
        fail(files, files.root + ": cannot be opened");
        return;
    }
    SysOutput output;
    if (sys_open_output_at(output, dir, temporary.c_str(), 0666) != 0) {
        sys_close_dir(dir);
        fail(files, path + ": cannot be written");
        return;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const long n = sys_write(output.fd, reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
        if (n < 0 && n != -EINTR) break;
        if (n > 0) at += static_cast<std::size_t>(n);
    }
    if (at != bytes.size() || sys_commit_output_at(output, dir, temporary.c_str(), name.c_str()) != 0) {
        sys_drop_output_at(output, dir, temporary.c_str());
        fail(files, path + ": cannot be written whole");
    } else {
        ++files.written;
    }
    sys_close_dir(dir);
}

// A page, whole (written aside and renamed), flushed later with the rest.
// Pages come folder by folder, so the folder stays open for the next.
void write_file(SiteFiles& files, const std::string& name, const std::string& bytes) {
    const std::string path = files.root + "/" + name;
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string entry = path.substr(slash + 1);
    if (folder != files.dir_path) {
        if (!files.dir_path.empty()) sys_close_dir(files.dir);
        files.dir_path.clear();
        if (sys_open_dir(files.dir, folder.c_str()) != 0) {
            fail(files, folder + ": cannot be opened");
            return;
        }
        files.dir_path = folder;
    }
    const std::string temporary = ".writing-" + std::to_string(sys_process_id()) + "-" + entry;
    if (sys_put_file_at(files.dir, temporary.c_str(), entry.c_str(), bytes.data(), bytes.size()) != 0) {
        fail(files, path + ": cannot be written whole");
    } else {
        ++files.written;
        files.changed.push_back(name);
    }
}

void close_held_folder(SiteFiles& files) {
    if (!files.dir_path.empty()) sys_close_dir(files.dir);
    files.dir_path.clear();
}

// Removes the file `name` under root (a page no longer made, or one a
// killed write left aside); true where it went.
bool remove_file(const std::string& root, const std::string& name) {
    const std::string path = root + "/" + name;
    const std::size_t slash = path.rfind('/');
    SysDir dir;
    if (sys_open_dir(dir, path.substr(0, slash).c_str()) != 0) return false;
    const bool removed = sys_remove_leftover_at(dir, path.substr(slash + 1).c_str()) == 0;
    sys_close_dir(dir);
    return removed;
}

// Every file under `folder` (its name under root) into `found`.
void list_files(const std::string& root, const std::string& under, std::vector<std::string>& found) {
    SysFolder folder;
    const std::string path = under.empty() ? root : root + "/" + under;
    if (sys_open_folder(folder, path.c_str()) != 0) return;
    std::vector<std::string> names;
    while (sys_next_in_folder(folder) == 1) names.emplace_back(folder.name);
    sys_close_folder(folder);
    for (const std::string& name : names) {
        std::string inner = under;
        if (!inner.empty()) inner += '/';
        inner += name;
        std::string full = root;
        full += '/';
        full += inner;
        PathFacts facts{};
        if (sys_path_facts(full.c_str(), facts) != 0) continue;
        if (facts.kind == PathKind::folder && !facts.is_link) {
            list_files(root, inner, found);
        } else if (facts.kind == PathKind::file) {
            found.push_back(inner);
        }
    }
}

// Up to this many files written, each is flushed with its folder; more,
// and one flush of the file system is quicker than theirs one by one.
constexpr std::size_t kFlushEach = 4096;

// The files written and the folders made on the disk: those files and
// the folders that list them, or everything.
bool flush_changed(SiteFiles& files) {
    if (files.changed.size() > kFlushEach) {
        SysDir root;
        const bool flushed = sys_open_dir(root, files.root.c_str()) == 0 && sys_flush_files(root) == 0;
        if (root.handle != -1) sys_close_dir(root);
        return flushed;
    }
    // Each folder's entries, and the folders that hold a folder made.
    std::map<std::string, std::vector<std::string>> by_folder;
    for (const std::string& name : files.changed) {
        const std::string path = files.root + "/" + name;
        const std::size_t slash = path.rfind('/');
        by_folder[path.substr(0, slash)].push_back(path.substr(slash + 1));
    }
    for (const std::string& folder : files.made) by_folder[folder.substr(0, folder.rfind('/'))];
    bool flushed = true;
    std::vector<const char*> names;
    for (const auto& [folder, entries] : by_folder) {
        SysDir dir;
        if (sys_open_dir(dir, folder.c_str()) != 0) {
            flushed = false;
            continue;
        }
        names.clear();
        for (const std::string& entry : entries) names.push_back(entry.c_str());
        flushed = sys_flush_entries_at(dir, names.data(), names.size()) == 0 && flushed;
        sys_close_dir(dir);
    }
    return flushed;
}

}  // namespace

// Two lanes of eight bytes at a time, each multiplied and folded (not a
// safeguard against bytes made to collide: at worst such a page is left
// as the write before made it).
void quick_hash(const std::string& bytes, unsigned long long* out) {
    std::uint64_t a = 0x243F6A8885A308D3ull ^ bytes.size(), b = 0x13198A2E03707344ull;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t k = 0;
    const auto mix = [&](std::uint64_t w) {
        a = (a ^ w) * 0x9E3779B97F4A7C15ull;
        a ^= a >> 31;
        b = (b + w) * 0xC2B2AE3D27D4EB4Full;
        b ^= b >> 29;
    };
    for (; k + 8 <= bytes.size(); k += 8) {
        std::uint64_t w = 0;
        for (int i = 7; i >= 0; --i) w = (w << 8) | p[k + static_cast<std::size_t>(i)];
        mix(w);
    }
    std::uint64_t w = 0;
    for (std::size_t i = bytes.size(); i > k; --i) w = (w << 8) | p[i - 1];
    mix(w ^ 0x8000000000000000ull);
    out[0] = a ^ (b >> 17);
    out[1] = b ^ (a << 13);
}

bool start_site_files(SiteFiles& files, const std::string& root) {
    files.root = root;
    if (!make_folder(files, root)) return false;
    std::vector<std::string> there;
    list_files(root, "", there);
    files.there.insert(there.begin(), there.end());
    return true;
}

std::string put_site_file(SiteFiles& files, const std::string& name, const std::string& bytes, const unsigned long long* inputs) {
    if (files.failed) return std::string();
    // The folders on the way.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string folder = name.substr(0, slash);
        if (files.folders.count(folder)) continue;
        if (!make_folder(files, files.root + "/" + folder)) return std::string();
        files.folders.insert(folder);
    }
    SiteFileRecord record;
    record.size = bytes.size();
    quick_hash(bytes, record.quick);
    if (inputs) {
        record.inputs[0] = inputs[0];
        record.inputs[1] = inputs[1];
    }
    const bool there = files.there.count(name) > 0;
    const auto known = files.known.find(name);
    if (there && known != files.known.end() && known->second.size == record.size && known->second.quick[0] == record.quick[0] &&
        known->second.quick[1] == record.quick[1]) {
        files.sums[name] = known->second.sum;
        ++files.unchanged;
        if (known->second.inputs[0] != record.inputs[0] || known->second.inputs[1] != record.inputs[1]) {
            record.sum = known->second.sum;
            files.made_now[name] = record;
        }
        return known->second.sum;
    }
    record.sum = sha256_hex(bytes);
    files.sums[name] = record.sum;
    files.made_now[name] = record;
    // (Only a file that was there may hold them already.)
    if (there && holds(files.root + "/" + name, bytes)) {
        ++files.unchanged;
        return record.sum;
    }
    write_file(files, name, bytes);
    return record.sum;
}

bool keep_site_file_made_from(SiteFiles& files, const std::string& name, const unsigned long long* inputs) {
    const auto known = files.known.find(name);
    if (known == files.known.end() || (known->second.inputs[0] == 0 && known->second.inputs[1] == 0) ||
        known->second.inputs[0] != inputs[0] || known->second.inputs[1] != inputs[1] || !files.there.count(name)) {
        return false;
    }
    keep_site_file(files, name, known->second.sum);
    return true;
}

void keep_site_file(SiteFiles& files, const std::string& name, const std::string& sum) {
    files.sums[name] = sum;
    ++files.unchanged;
}

bool finish_site_files(SiteFiles& files, const std::string& index_bytes) {
    if (files.failed) {
        close_held_folder(files);
        return false;
    }
    files.sums["index.html"] = sha256_hex(index_bytes);
    std::string manifest;
    for (const auto& [name, sum] : files.sums) {
        manifest += sum;
        manifest += "  ";
        manifest += name;
        manifest += '\n';
    }
    for (const std::string& name : files.there) {
        if (name == "MANIFEST.sha256" || files.sums.count(name)) continue;
        // A page no longer made, or a file left by a write that was killed.
        if (remove_file(files.root, name)) ++files.removed;
    }
    close_held_folder(files);
    // Every page on the disk before the manifest that lists it.
    if (!flush_changed(files)) fail(files, files.root + ": the pages could not be written through to the disk");
    if (files.failed) return false;
    const long long counted = files.written;
    if (!holds(files.root + "/MANIFEST.sha256", manifest)) write_durable_file(files, "MANIFEST.sha256", manifest);
    files.written = counted;
    if (holds(files.root + "/index.html", index_bytes)) {
        ++files.unchanged;
    } else {
        write_durable_file(files, "index.html", index_bytes);
    }
    return !files.failed;
}

}  // namespace talvern
