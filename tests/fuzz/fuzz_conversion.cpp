// libFuzzer target: any bytes choose options and a log (see properties.cpp
// for the layout and the properties); a broken property aborts the run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;  // long inputs add time, not paths
    const talvern_fuzz::Case c = talvern_fuzz::decode_case(data, size);
    const std::string problem = talvern_fuzz::check_case(c);
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
