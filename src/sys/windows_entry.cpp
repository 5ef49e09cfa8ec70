// The program's entry on Windows: the command line in UTF-16, never
// through the ANSI code page.
#include <windows.h>

#include "sys/entry.h"

namespace {

// The arguments in UTF-8 (at most 32767 units, three bytes a unit; a lone
// surrogate becomes U+FFFD).
constexpr int kMaxCommandLine = 32768;
char argument_bytes[3 * kMaxCommandLine + kMaxCommandLine];
char* argument_list[kMaxCommandLine];

}  // namespace

// The run-time calls it (-municode); no header declares it.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
    int used = 0;
    int count = 0;
    for (int i = 1; i < argc && count < kMaxCommandLine; ++i) {
        argument_list[count++] = argument_bytes + used;
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument_bytes + used,
                                          static_cast<int>(sizeof argument_bytes) - used, nullptr, nullptr);
        if (n > 0) {
            used += n;
        } else {
            argument_bytes[used++] = 0;
        }
    }
    return talvern::program_main(count, argument_list, true);
}
