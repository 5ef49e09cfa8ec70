// The environment: the C library's, alike on every system.
#include "sys/environment.h"

#include <cstdlib>

namespace talvern {

const char* sys_environment(const char* name) { return std::getenv(name); }

}  // namespace talvern
