// The logs' bookkeeping, with its invariants checked in checked builds.
#include "batch/queue.h"

#include <cassert>

namespace talvern {

namespace {

void check(const LogQueue& q) {
    assert(0 <= q.done && q.done <= q.started && q.started <= q.total);  // 1
    assert(q.started - q.done <= q.threads);                            // 2
    assert(q.bytes_done >= 0);                                          // 3
    (void)q;
}

}  // namespace

LogQueue make_log_queue(int threads) {
    LogQueue queue{0, 0, 0, threads < 1 ? 1 : threads, 0, 0, false};
    check(queue);
    return queue;
}

void add_found(LogQueue& queue, long long bytes) {
    assert(!queue.complete);  // 4
    ++queue.total;
    queue.bytes_total += bytes > 0 ? bytes : 0;
    check(queue);
}

void found_all(LogQueue& queue) {
    queue.complete = true;
    check(queue);
}

long long start_next(LogQueue& queue) {
    if (queue.started == queue.total) return -1;
    const long long next = queue.started++;
    check(queue);
    return next;
}

void finish_one(LogQueue& queue, long long bytes) {
    ++queue.done;
    queue.bytes_done += bytes > 0 ? bytes : 0;
    check(queue);
}

int processors_for_started(const LogQueue& queue, int usable) {
    if (!queue.complete) return 1;
    const long long others = queue.started - queue.done - 1;
    const long long waiting = queue.total - queue.started;
    const long long left = usable - others - waiting;
    return left > 1 ? static_cast<int>(left) : 1;
}

}  // namespace talvern
