// Comparing outputs byte for byte, and reading them line by line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvern_test {

// Succeeds when the two are the same bytes; otherwise tells the first
// place where they differ, with the bytes around it.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);

// The lines of an output whose lines end in `end` (CR LF: the filter's and
// the tagged file's), without their ends (a last piece without one too).
std::vector<std::string> lines_of(const std::string& output, const std::string& end = "\r\n");

// How talvern-batch's own lines end: as the system's (LF; CR LF on Windows).
#ifdef _WIN32
inline const std::string kOwnLineEnd = "\r\n";
#else
inline const std::string kOwnLineEnd = "\n";
#endif

// The lines of talvern-batch's own text (its summary, problems, help).
inline std::vector<std::string> own_lines_of(const std::string& output) { return lines_of(output, kOwnLineEnd); }

// The one whole line of the output that ends with `ending`; "" when no line
// does, and "(several)" when more than one does.
std::string line_ending_with(const std::string& output, const std::string& ending);

// A conversion as a table row: the log, and the output it must give
// written as LF lines (each LF goes out as CR LF).
struct ConversionCase {
    const char* name;
    std::string input;
    std::string output;
};

// Checks every row, with the same options for all.
void expect_conversions(const std::vector<ConversionCase>& cases, const std::vector<std::string>& args = {});

}  // namespace talvern_test
