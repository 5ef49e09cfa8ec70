// The program's entry on POSIX systems: the arguments as typed.
#include "sys/entry.h"

int main(int argc, char** argv) { return talvern::program_main(argc - 1, argv + 1, false); }
