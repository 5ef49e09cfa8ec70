// Byte-for-byte comparison with the first difference shown.
#include "support/bytes.h"

#include <cstdio>

#include "support/harness.h"

namespace talvern_test {

namespace {

// Up to 16 bytes from `at`, printable ASCII as itself, others in hex.
std::string around(const std::string& s, std::size_t at) {
    std::string shown;
    for (std::size_t i = at; i < s.size() && i < at + 16; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b < 0x7F) {
            shown += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    return shown;
}

}  // namespace

::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "the bytes differ from byte " << at << " on (" << actual.size()
                                         << " bytes, " << expected.size() << " expected): \"" << around(actual, at)
                                         << "\" where \"" << around(expected, at) << "\" was expected";
}

std::vector<std::string> lines_of(const std::string& output, const std::string& end_text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = output.find(end_text, from)) != std::string::npos; from = end + end_text.size())
        lines.push_back(output.substr(from, end - from));
    if (from < output.size()) lines.push_back(output.substr(from));
    return lines;
}

std::string line_ending_with(const std::string& output, const std::string& ending) {
    std::string found;
    int count = 0;
    for (const std::string& line : lines_of(output)) {
        if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
            found = line;
            ++count;
        }
    }
    return count > 1 ? "(several)" : found;
}

void expect_conversions(const std::vector<ConversionCase>& cases, const std::vector<std::string>& args) {
    for (const ConversionCase& c : cases) EXPECT_TRUE(same_bytes(convert(c.input, args), dos(c.output))) << c.name;
}

}  // namespace talvern_test
