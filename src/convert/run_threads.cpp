// The run's threads: the one rule.
#include "convert/run_threads.h"

#include "convert/parallel_conversion.h"

namespace talvern {

ThreadPlan plan_threads(const ThreadFacts& facts) {
    int processors = facts.usable < 1 ? 1 : facts.usable;
    if (facts.free >= 1 && facts.free < processors) processors = facts.free;
    if (facts.quota_millis > 0) {
        const long long quota = (facts.quota_millis + 999) / 1000;
        if (quota < processors) processors = static_cast<int>(quota);
    }
    ThreadPlan plan{processors, false, false, 0, 1};
    if (processors < 2) return plan;
    plan.writer_thread = facts.output_costs_copying;
    int storages = processors < facts.storages ? processors : facts.storages;
    if (storages > kMaxPartWorkers) storages = kMaxPartWorkers;
    // More than one part.
    plan.parts = storages > 0 && facts.input_bytes > static_cast<long long>(facts.part_bytes);
    if (!plan.parts) return plan;
    plan.storages = storages;
    plan.converting = plan.writer_thread ? part_workers_beside_writer(storages) : storages;
    return plan;
}

}  // namespace talvern
