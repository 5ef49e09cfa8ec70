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

// The failure nearest to one of the system's own error codes, as the
// calls of this layer answer it: on Windows the one mapping of its error
// codes into errno values (ERROR_NO_DATA, a pipe closed at its other end,
// is -EPIPE); on POSIX systems the codes are errno values already.
long sys_failure_of(unsigned long code);

}  // namespace talvern
