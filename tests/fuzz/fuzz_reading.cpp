// libFuzzer targets of the reading: the tagged reader and each reading
// mode, one program each (TALVERN_FUZZ_TARGET names it); the bytes and the
// properties are told in reading_properties.cpp. A broken property aborts
// the run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/reading_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;  // long inputs add time, not paths
    talvern_fuzz::ReadingTarget target{};
    if (!talvern_fuzz::reading_target_named(TALVERN_FUZZ_TARGET, target)) std::abort();
    const std::string problem = talvern_fuzz::check_reading_case(target, data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
