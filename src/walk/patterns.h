// Wildcards in the paths a run is given, where the system leaves them to
// the program: "*" and "?" in a path's last component match the names of
// its folder.
#pragma once

#include <string>
#include <vector>

namespace talvern {

// Answers whether `name` matches `pattern`: "*" any run of characters, "?"
// one character (a UTF-8 sequence is one), the rest the same (in any case
// where `fold`).
bool matches_pattern(const char* pattern, const char* name, bool fold);

// Answers whether the path's last component holds a wildcard.
bool has_wildcard(const char* path);

// What a path with a wildcard gives: the paths of its folder's entries
// that match (hidden ones left out), sorted by name; none where nothing
// matches or the folder cannot be listed.
std::vector<std::string> expand_pattern(const char* path);

}  // namespace talvern
