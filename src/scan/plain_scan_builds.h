// The builds of the scan, each in a file of its own, and which of them this
// processor's build holds. Private to scan/: plain_scan.cpp chooses among
// them; the rest of the program sees them only as ScanBuild records.
//
// Each build's file defines nothing with outside linkage but the three
// entry points declared here (checked with nm by the tests): code compiled
// for AVX2 or NEON must not be a copy the linker may pick for a caller on a
// processor without it. So this header declares functions only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/line_starts.h"
#include "scan/plain_stop.h"

#if defined(__x86_64__)
#define TALVERN_X86_64 1  // SSE2 always, AVX2 where the processor has it
#endif
#if defined(__aarch64__) || defined(__ARM_NEON)
#define TALVERN_NEON 1  // every such processor has NEON
#elif defined(__arm__)
#define TALVERN_NEON 1
#define TALVERN_NEON_AT_RUN_TIME 1  // built with -mfpu=neon, called only where it is there
#endif

namespace talvern {

// One byte and one line at a time, as the rule reads: the reference.
PlainStop measure_plain_lines_scalar(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_scalar(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_scalar(const std::uint8_t* p, std::size_t n);

// The 64-byte loop in plain C++, eight bytes to a word.
PlainStop measure_plain_lines_portable(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_portable(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_portable(const std::uint8_t* p, std::size_t n);

#ifdef TALVERN_X86_64
PlainStop measure_plain_lines_sse2(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_sse2(const std::uint8_t* p, std::size_t n);

// Compiled with -mavx2: called only where the processor has AVX2.
PlainStop measure_plain_lines_avx2(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_avx2(const std::uint8_t* p, std::size_t n);
#endif

#ifdef TALVERN_NEON
PlainStop measure_plain_lines_neon(const std::uint8_t* p, std::size_t n, const LineStarts& starts);
PlainStop copy_plain_lines_neon(const std::uint8_t* p, std::size_t n, std::uint8_t* out, const LineStarts& starts);
std::size_t find_line_break_neon(const std::uint8_t* p, std::size_t n);
#endif

}  // namespace talvern
