// remove and check: what some logs alone brought taken out, and the
// store's own integrity with the logs' state since their add.
#pragma once

#include <string>
#include <vector>

#include "archive/store.h"

namespace talvern {

struct RemoveTotals {
    long long logs = 0;
    long long messages = 0;  // that no other log holds
    long long versions = 0;
};

// Removes the logs named as they were added (their paths as given then);
// a name the archive does not hold is said, and nothing is removed.
// Answers false where nothing was removed.
bool remove_logs(Store& store, const std::vector<std::string>& logs, RemoveTotals& totals);

// Writes what is wrong to standard output, a line each; answers true where
// the store is sound and every log is as it was added.
bool check_archive(Store& store);

}  // namespace talvern
