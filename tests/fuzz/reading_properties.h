// What the reader of tagged files and every reading mode must hold to,
// whatever bytes they are given: the checks of their fuzz targets, also run
// by the tests over each target's corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvern_fuzz {

// The targets: the tagged reader alone, and each reading mode.
enum class ReadingTarget { tagged, check, list, json, mbox };

// Answers the target a corpus folder is named for ("tagged", "check", ...),
// false for none.
bool reading_target_named(const std::string& name, ReadingTarget& target);

// Runs the fuzz bytes through the target and checks its properties;
// answers "" or what was violated. The first byte chooses how the input is
// read (see reading_properties.cpp), the rest is the input.
std::string check_reading_case(ReadingTarget target, const std::uint8_t* data, std::size_t size);

// The properties of one output, for the tests that show the checks notice
// a broken one: answers "" or the violation.
std::string check_json_output(const std::string& out, long long messages);
std::string check_mbox_output(const std::string& out, long long messages);
std::string check_list_output(const std::string& out, long long messages);
std::string check_check_output(const std::string& out, long long messages, long long broken);

}  // namespace talvern_fuzz
