// How every call of this layer reports a failure.
#pragma once

namespace talvern {

// A call answers what it did (a count of bytes, or 0 for done), never a
// negative number, when it worked, and the failure as the negative of an
// errno value (-EIO, -EAGAIN, ...) when it did not; the Windows source
// turns its own error codes into the nearest errno values. The callers
// above keep a failure as the positive errno value (a reader's
// `read_error`, a writer's `write_error`).
constexpr long kDone = 0;

}  // namespace talvern
