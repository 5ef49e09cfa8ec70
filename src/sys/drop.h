// What a program that files were dropped onto needs of the system: a folder
// beside the first of them, and its result opened for the person.
#pragma once

#include <string>

namespace talvern {

// The path of `name` in the folder that holds `path` (a file or a folder;
// a trailing separator is passed over). Empty where `path` names none.
std::string sys_beside(const std::string& path, const char* name);

// Opens `file` (a page) in the person's default browser; where `program`
// is not empty, runs that program with the file's full name instead (so a
// test can see what would open). Windows: the file's own association;
// elsewhere only `program` is run, nothing otherwise. Answers false when it
// could not be started; does not wait for it.
bool sys_open_in_browser(const std::string& file, const char* program);

}  // namespace talvern
