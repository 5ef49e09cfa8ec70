// The one choice among the scan's builds: the widest this processor runs,
// made once, and each build by its kind for the tests.
#include "scan/plain_scan.h"

#include "scan/plain_scan_builds.h"
#include "sys/processor.h"

namespace talvern {

namespace {

#ifdef TALVERN_X86_64
// Holds one constant record of three functions for each build compiled in and picks among them by
// asking the processor. The first call of best_scan makes the choice and later calls return the
// same record; scan_build looks a record up by its kind and asks the processor again for builds it
// may lack.
bool has_avx2() {
    // Fills in the processor data that the next line reads; this matters if a static initializer
    // asks for a scan before the runtime's own constructors have run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

#ifdef TALVERN_NEON
bool has_neon() {
#ifdef TALVERN_NEON_AT_RUN_TIME
    return sys_reports_arm_neon();
#else
    return true;
#endif
}
#endif

constexpr ScanBuild kScalar{measure_plain_lines_scalar, copy_plain_lines_scalar, find_line_break_scalar};
constexpr ScanBuild kPortable{measure_plain_lines_portable, copy_plain_lines_portable, find_line_break_portable};
#ifdef TALVERN_X86_64
constexpr ScanBuild kSse2{measure_plain_lines_sse2, copy_plain_lines_sse2, find_line_break_sse2};
constexpr ScanBuild kAvx2{measure_plain_lines_avx2, copy_plain_lines_avx2, find_line_break_avx2};
#endif
#ifdef TALVERN_NEON
constexpr ScanBuild kNeon{measure_plain_lines_neon, copy_plain_lines_neon, find_line_break_neon};
#endif

const ScanBuild& choose_best() {
#if defined(TALVERN_X86_64)
    // SSE2 belongs to every x86-64 processor, so the fallback needs no test.
    return has_avx2() ? kAvx2 : kSse2;
#elif defined(TALVERN_NEON)
    return has_neon() ? kNeon : kPortable;
#else
    return kPortable;
#endif
}

}  // namespace

const ScanBuild& best_scan() {
    static const ScanBuild& best = choose_best();  // once, also when threads ask at once
    return best;
}

const ScanBuild* scan_build(ScanKind kind) {
    switch (kind) {
        case ScanKind::best:
            return &best_scan();
        case ScanKind::scalar:
            return &kScalar;
        case ScanKind::portable:
            return &kPortable;
#ifdef TALVERN_X86_64
        case ScanKind::sse2:
            return &kSse2;
        case ScanKind::avx2:
            return has_avx2() ? &kAvx2 : nullptr;
#endif
#ifdef TALVERN_NEON
        case ScanKind::neon:
            return has_neon() ? &kNeon : nullptr;
#endif
        // Kinds compiled out land here: neon on x86-64, sse2 and avx2 on ARM.
        default:
            return nullptr;
    }
}

}  // namespace talvern
