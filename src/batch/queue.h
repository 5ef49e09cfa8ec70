// The logs' bookkeeping that the converting threads and the walk share:
// how many logs the walk has found, which is next, how many are done, and
// how many processors the next may use. A single-threaded state machine:
// its callers hold one lock around every call, and its invariants hold
// between calls:
//   1. 0 <= done <= started <= total
//   2. started - done <= threads (a log a thread)
//   3. 0 <= bytes_done (sizes as found; a log may have grown since)
//   4. once complete, total no longer grows
// The walk writes total, bytes_total and complete; the threads the rest.
#pragma once

namespace talvern {

struct LogQueue {
    long long total;
    long long started;
    long long done;
    int threads;
    long long bytes_total;
    long long bytes_done;
    bool complete;  // the walk has found every log
};

LogQueue make_log_queue(int threads);

// The walk found another log of `bytes`.
void add_found(LogQueue& queue, long long bytes);
// The walk has ended.
void found_all(LogQueue& queue);

// Answers the place of the next log to convert (0 to total - 1), or -1
// when every log found so far has been started.
long long start_next(LogQueue& queue);

// A started log of `bytes` is done.
void finish_one(LogQueue& queue, long long bytes);

inline bool all_done(const LogQueue& queue) { return queue.complete && queue.done == queue.total; }

// How many of `usable` processors the log just started may take: one,
// while other logs wait, run on the others or may still be found; what
// the others leave, for the last logs (a large one is then converted in
// parts).
int processors_for_started(const LogQueue& queue, int usable);

}  // namespace talvern
