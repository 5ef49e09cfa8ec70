// SHA-256 of a byte string, as sha256sum prints it (64 hex digits).
#pragma once

#include <string>

namespace talvern {

std::string sha256_hex(const std::string& bytes);

}  // namespace talvern
