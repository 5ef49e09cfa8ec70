// Which names are logs, and what their outputs are called.
#include "walk/log_names.h"

#include <cstdio>
#include <cstring>

#include "sys/files.h"

namespace talvern {

namespace {

constexpr char kTemporaryOpening[] = ".talvern-batch-";
constexpr char kTemporaryEnding[] = ".tmp";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_folded(const char* name, std::size_t n, const char* ending) {
    const std::size_t m = std::strlen(ending);
    if (n < m) return false;
    for (std::size_t i = 0; i < m; ++i) {
        if (lower(name[n - m + i]) != ending[i]) return false;
    }
    return true;
}

}  // namespace

const char* last_component(const char* path) {
    const char* start = path;
    for (const char* p = path; *p; ++p) {
        if (sys_is_separator(*p)) start = p + 1;
    }
    return start;
}

bool is_log_name(const char* name) {
    const std::size_t n = std::strlen(name);
    return name[0] != '.' && (ends_with_folded(name, n, ".txt") || ends_with_folded(name, n, ".log"));
}

bool is_tagged_name(const char* name) { return ends_with_folded(name, std::strlen(name), ".tag"); }

// The form temporary_name writes: the opening, the process and the count
// in hexadecimal with "-" between, the ending; nothing else is removed.
bool is_temporary_name(const char* name) {
    const std::size_t n = std::strlen(name);
    const std::size_t opening = sizeof kTemporaryOpening - 1;
    const std::size_t ending = sizeof kTemporaryEnding - 1;
    if (n <= opening + ending || std::strncmp(name, kTemporaryOpening, opening) != 0 ||
        std::strcmp(name + n - ending, kTemporaryEnding) != 0)
        return false;
    int numbers = 0;
    bool in_number = false;
    for (const char* p = name + opening; p < name + n - ending; ++p) {
        const bool hex = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f');
        if (hex) {
            numbers += in_number ? 0 : 1;
            in_number = true;
        } else if (*p == '-' && in_number && numbers == 1) {
            in_number = false;
        } else {
            return false;
        }
    }
    return numbers == 2 && in_number;
}

bool output_name(const char* name, char* out, std::size_t room) {
    const std::size_t n = std::strlen(name);
    const char* dot = std::strrchr(name, '.');
    // A dot in front (".profile") begins no extension.
    const bool has_extension = dot && dot != name && dot[1] != 0;
    const std::size_t stem = has_extension ? static_cast<std::size_t>(dot - name) : n;
    bool lower_case = has_extension;
    for (const char* p = has_extension ? dot + 1 : name; has_extension && *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') lower_case = false;
    }
    bool has_letter = false;
    for (const char* p = has_extension ? dot + 1 : name; has_extension && *p; ++p) {
        if (lower(*p) >= 'a' && lower(*p) <= 'z') has_letter = true;
    }
    if (stem + 5 > room) return false;
    std::memcpy(out, name, stem);
    std::memcpy(out + stem, lower_case && has_letter ? ".tag" : ".TAG", 5);
    return true;
}

bool temporary_name(unsigned long process, unsigned long count, char* out, std::size_t room) {
    const int n = std::snprintf(out, room, "%s%lx-%lx%s", kTemporaryOpening, process, count, kTemporaryEnding);
    return n > 0 && static_cast<std::size_t>(n) < room;
}

}  // namespace talvern
