#include "walk/patterns.h"

#include <algorithm>
#include <cstring>

#include "walk/log_names.h"
#include "sys/files.h"

namespace talvern {

namespace {

char folded(char c, bool fold) { return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the character at `p`: a UTF-8 sequence whole.
std::size_t character_length(const char* p) {
    std::size_t n = 1;
    while ((static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

bool matches_pattern(const char* pattern, const char* name, bool fold) {
    // The last "*" seen and where its run ends so far: backtracking to it
    // alone is enough.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?') {
            ++pattern;
            name += character_length(name);
        } else if (*pattern && folded(*pattern, fold) == folded(*name, fold)) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            resume += character_length(resume);
            name = resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

bool has_wildcard(const char* path) { return std::strpbrk(last_component(path), "*?") != nullptr; }

std::vector<std::string> expand_pattern(const char* path) {
    std::vector<std::string> found;
    const char* pattern = last_component(path);
    const std::string folder(path, static_cast<std::size_t>(pattern - path));
    SysFolder listing;
    if (sys_open_folder(listing, folder.empty() ? "." : folder.c_str()) != 0) return found;
    const bool fold = sys_names_ignore_case();
    while (sys_next_in_folder(listing) > 0) {
        if (listing.hidden || listing.name[0] == '.') continue;
        if (matches_pattern(pattern, listing.name, fold)) found.push_back(folder + listing.name);
    }
    sys_close_folder(listing);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace talvern
