// What every conversion must hold to, whatever its input: the checks of the
// fuzz target, also run by the tests over the corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvern_fuzz {

// A fuzz input taken apart: the arguments it chooses, the log, and the
// size of the pieces in which a second run reads the log.
struct Case {
    std::vector<std::string> arguments;
    std::string log;
    std::size_t read_size;
};

// Splits fuzz bytes into a case (the layout is told in properties.cpp).
Case decode_case(const std::uint8_t* data, std::size_t size);

// Runs the case whole and in pieces and checks every property; answers ""
// or what was violated.
std::string check_case(const Case& c);

// Checks a given output of the case against the properties of the format
// (line ends, nothing lost, balanced frames); answers "" or the violation.
std::string check_output(const Case& c, const std::string& out);

// Checks the frames of an output as a reader that trusts the tag lines
// sees them; answers "" or the line that misleads it.
std::string check_frames(const std::string& out);

}  // namespace talvern_fuzz
