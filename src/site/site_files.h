// The site's folder written file by file: a file whose bytes are already
// there is left alone; any other is written aside and renamed into place,
// so that a reader never meets half a page. What the last write made and
// this one does not is removed; MANIFEST.sha256 lists every file.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sys/folders.h"

namespace talvern {

// What a file of the site held when a write left it: its size, a quick
// 128-bit hash of its bytes and their SHA-256. A file still there whose
// new bytes have that size and hash is not read or hashed again.
//
// A page may also be known by what it is made from (`inputs`, a quick
// hash of everything it shows): where those are the same, it is kept as
// it is without being made.
struct SiteFileRecord {
    unsigned long long size = 0;
    unsigned long long quick[2] = {0, 0};
    std::string sum;
    unsigned long long inputs[2] = {0, 0};  // or none
};

// The quick hash of `bytes` into out[0], out[1].
void quick_hash(const std::string& bytes, unsigned long long* out);

struct SiteFiles {
    std::string root;                         // ARCHIVE/site
    std::map<std::string, std::string> sums;  // each file put: its name under root, its SHA-256
    long long written = 0;                    // files whose bytes changed
    long long unchanged = 0;
    long long removed = 0;
    std::unordered_set<std::string> there;  // the files the folder held before this write
    std::set<std::string> folders;  // folders known to be there
    bool failed = false;
    std::string error;  // the first failure, in one line
    SysDir dir;             // the folder the last page went to, held open
    std::string dir_path;   // its path, or empty
    std::unordered_map<std::string, SiteFileRecord> known;  // from the last write, given by the caller
    std::map<std::string, SiteFileRecord> made_now;  // this write's records that differ from `known`
    std::vector<std::string> changed;  // the files written, in order
    std::set<std::string> made;        // the folders made
};

// Makes `root` where it is not yet.
bool start_site_files(SiteFiles& files, const std::string& root);

// Puts `bytes` at `name` (a path under root, '/' between its folders,
// which are made as needed), made from `inputs` where they are given.
// Answers the bytes' SHA-256.
std::string put_site_file(SiteFiles& files, const std::string& name, const std::string& bytes,
                          const unsigned long long* inputs = nullptr);

// Where the file at `name` is there and was made from `inputs`, keeps it
// and answers true; else the caller makes it.
bool keep_site_file_made_from(SiteFiles& files, const std::string& name, const unsigned long long* inputs);

// Keeps the file at `name`, already there (in `there`) and known to hold
// bytes of SHA-256 `sum`, without reading it.
void keep_site_file(SiteFiles& files, const std::string& name, const std::string& sum);

// Removes what was not put, makes every page put durable (each of them
// and its folder where they are few, else the whole file system at once), then
// writes the manifest and, last of all, `index_bytes` as index.html, each
// flushed before it is renamed into place. Answers false where anything
// failed. (A system that stops midway leaves the manifest of the write
// before, or this one with every page it lists on the disk.)
bool finish_site_files(SiteFiles& files, const std::string& index_bytes);

}  // namespace talvern
