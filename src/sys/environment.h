// What the environment holds.
#pragma once

namespace talvern {

// Answers the value of the environment variable `name`, or null.
const char* sys_environment(const char* name);

}  // namespace talvern
