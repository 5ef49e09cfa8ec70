#include "io/input_change.h"

namespace talvern {

InputVerdict judge_input(const FileState& start, const FileState& end, long long met_end_at) {
    if (end.size < start.size) return InputVerdict{InputChange::cut, end.size, -1};
    // Shorter when it was read, whatever it is now.
    if (met_end_at >= 0) return InputVerdict{InputChange::cut, met_end_at, -1};
    if (end.size > start.size) return InputVerdict{InputChange::none, 0, start.size};
    const bool same_file = end.volume == start.volume && end.index == start.index;
    const bool same_time =
        end.modified_seconds == start.modified_seconds && end.modified_nanoseconds == start.modified_nanoseconds &&
        end.changed_seconds == start.changed_seconds && end.changed_nanoseconds == start.changed_nanoseconds;
    return same_file && same_time ? InputVerdict{InputChange::none, 0, -1} : InputVerdict{InputChange::rewritten, 0, -1};
}

}  // namespace talvern
