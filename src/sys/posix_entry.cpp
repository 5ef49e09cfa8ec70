// The program's entry on POSIX systems: the arguments as typed.
#include <cstdlib>

#include "sys/entry.h"

namespace talvern {

const char* sys_environment(const char* name) { return std::getenv(name); }

}  // namespace talvern

int main(int argc, char** argv) { return talvern::program_main(argc - 1, argv + 1, false); }
