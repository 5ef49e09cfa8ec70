// How many threads a run uses, from what the machine and the streams are.
#pragma once

#include <cstddef>

namespace talvern {

struct ThreadFacts {
    int usable;               // processors the process may run on (its affinity)
    int free;                 // of those, left free by other programs now
    long long quota_millis;   // the container's CPU quota, in thousandths of a CPU; 0: none
    bool output_costs_copying;  // a file, a pipe or a socket
    long long input_bytes;    // the input file's size to convert; -1: not a file
    std::size_t part_bytes;   // the size of a part
    int storages;             // converting threads' storages at hand
};

struct ThreadPlan {
    int processors;        // the run's share: the free ones, within the quota
    bool writer_thread;    // a thread of its own writes the output
    bool parts;            // the input is converted in parts
    int storages;          // storages whose buffers the parts use
    int converting;        // threads that convert the parts (all storages'
                           // where the writer thread does not start); 1 without parts
};

// One processor (by affinity, by what others leave free, or by the quota,
// rounded up): no threads at all. More: the output costs copying, so a
// writer thread; a file of more than one part, so the parts, on as many
// threads as processors, kMaxPartWorkers at most, beside the writer thread
// one fewer (part_workers_beside_writer).
ThreadPlan plan_threads(const ThreadFacts& facts);

}  // namespace talvern
