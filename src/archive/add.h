// Adding inputs to the archive, all in one transaction.
#pragma once

#include <string>
#include <vector>

#include "archive/store.h"
#include "base/settings.h"

namespace talvern {

struct AddTotals {
    long long logs_read = 0;
    long long logs_known = 0;   // already added and not changed since
    long long inputs_failed = 0;  // not read, or left out for their signs
    long long seen = 0;         // copies read
    long long added = 0;        // new messages
    long long already = 0;      // copies of messages the archive held
    long long versions = 0;     // new versions of messages it held
    long long broken = 0;       // broken frames
    long long threads = 0;      // in the archive after the add
    long long placeholders = 0;
};

// Adds the inputs `paths` (files and folders as given); problems go to
// standard error, a line each. Answers false where the add was not
// committed (nothing of it is in the store then).
// A log whose first block shows it is no log as the service wrote it (an
// archive not unpacked, another encoding: the filter's input hints) is not
// added unless `force`.
bool add_inputs(Store& store, const std::vector<std::string>& paths, const Settings& settings, bool force,
                AddTotals& totals);

// The summary line of an add.
std::string add_summary(const AddTotals& totals);

}  // namespace talvern
