// Threads from comment numbers: a message's parent is the message of its
// forum and room whose number is its comment number (compared as numbers;
// 0 is none, and so is one not below its own number); of two such (a room
// numbered anew), the latest dated at or before the reply. A parent no log
// brought is a placeholder, which the message takes the place of when an
// add brings it. Parents' numbers are below their replies': no cycle.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/store.h"

namespace talvern {

// A room by its forum and room, as the store has them.
using RoomKey = std::pair<std::string, std::string>;

struct ThreadCounts {
    long long comments_not_below;  // comment numbers not below their message's number
};

// Sets the parents of every message of every room, and drops the
// placeholders nothing answers any longer.
ThreadCounts rebuild_threads(Store& store);

// The same for what messages new in a room change: their own parents, and
// those of the messages that answer their numbers.
void thread_new_messages(Store& store, const std::set<long long>& messages);

// Sets each message's shown version: the most text lines, then the fewest
// U+FFFD, then the first added. Of every message where `ids` is null.
void choose_shown(Store& store, const std::set<long long>* ids);

}  // namespace talvern
