// How the POSIX sources of the system layer answer a call that failed.
#pragma once

#include <cerrno>

namespace talvern {

// The failure of the last call, as this layer answers it (failure.h).
inline long posix_failed() { return -static_cast<long>(errno); }

// A count the call answered, or its failure.
inline long posix_answer(long result) { return result >= 0 ? result : posix_failed(); }

}  // namespace talvern
