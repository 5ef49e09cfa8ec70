// The parts' bookkeeping, one step at a time (see the header's invariants).
#include "parts/part_pool.h"

#include <cstdio>
#include <cstdlib>

namespace talvern {

void pool_stops(const char* what) {
    std::fprintf(stderr, "TALVERN: internal error: the parts' pool: %s\r\n", what);
    std::abort();
}

namespace {

#if !defined(NDEBUG) || defined(TALVERN_CHECK_POOL)
constexpr bool kPoolChecked = true;
#else
constexpr bool kPoolChecked = false;
#endif

void check(const PartPool& pool) {
    if (!kPoolChecked) return;
    if (const char* what = pool_broken(pool)) pool_stops(what);
}

void wake(PartPool& pool, int seat) { pool.wakes |= 1u << seat; }

// How many free buffers a worker's part leaves to the others: the turn's
// part none, any other one.
int kept_back(const PartPool& pool, const PoolWorker& worker) { return worker.part == pool.turn ? 0 : 1; }

// How many must be free before a waiting worker is woken.
int wanted(const PartPool& pool, const PoolWorker& worker) {
    return kept_back(pool, worker) + (worker.part <= pool.turn + 1 ? 1 : kRefill + 1);
}

// The worker of the earliest part that waits for a buffer, or -1.
int first_waiter(const PartPool& pool) {
    int first = -1;
    for (int k = 0; k < pool.worker_count; ++k) {
        const PoolWorker& worker = pool.workers[k];
        if (worker.waits == WorkerWait::buffer && (first < 0 || worker.part < pool.workers[first].part)) first = k;
    }
    return first;
}

void wake_for_buffers(PartPool& pool) {
    const int first = first_waiter(pool);
    if (first < 0 || pool.free_count < wanted(pool, pool.workers[first])) return;
    pool.workers[first].waits = WorkerWait::woken;
    wake(pool, first);
}

void give_back(PartPool& pool, int buffer) {
    pool.free_buffers[pool.free_count++] = buffer;
    wake_for_buffers(pool);
}

bool has_output(const PartPool& pool) {
    const OutputSlot& slot = pool.slots[pool.turn % kSlots];
    return slot.part == pool.turn && (slot.count > 0 || slot.finished);
}

// The writer thread goes on once the turn's part has something for it.
void note_output(PartPool& pool) {
    if (!pool.writer_waits || !has_output(pool)) return;
    pool.writer_waits = false;
    wake(pool, kWriterSeat);
}

// Ended or cancelled: the pieces waiting will never go out, so their
// buffers are free, and every thread that waits goes on to see it.
void stop(PartPool& pool, PoolPhase phase) {
    pool.phase = phase;
    for (OutputSlot& slot : pool.slots) {
        for (int k = 0; k < slot.count; ++k) pool.free_buffers[pool.free_count++] = slot.pieces[k].buffer;
        slot.count = 0;
    }
    for (int k = 0; k < pool.worker_count; ++k) {
        if (pool.workers[k].waits == WorkerWait::none || pool.workers[k].waits == WorkerWait::woken) continue;
        pool.workers[k].waits = WorkerWait::woken;
        wake(pool, k);
    }
    if (pool.writer_waits) {
        pool.writer_waits = false;
        wake(pool, kWriterSeat);
    }
}

PoolWorker& worker_at(PartPool& pool, int worker) {
    if (worker < 0 || worker >= pool.worker_count) pool_stops("a step of a worker that is not there");
    return pool.workers[worker];
}

}  // namespace

void open_pool(PartPool& pool, long long part_count, int worker_count, int storage_count, bool own_writer) {
    if (worker_count < 1 || worker_count > storage_count || storage_count > kMaxPoolStorages) {
        pool_stops("more workers than storages");
    }
    for (PoolWorker& worker : pool.workers) worker = PoolWorker{-1, -1, WorkerWait::none};
    for (OutputSlot& slot : pool.slots) slot = OutputSlot{-1, {}, 0, false, PartEnd{0, false}};
    pool.free_count = 0;
    pool.worker_count = worker_count;
    pool.storage_count = storage_count;
    pool.brought = 0;
    pool.part_count = part_count > 0 ? part_count : 1;
    pool.next_part = 0;
    pool.turn = 0;
    pool.last_part = -1;
    pool.out = Piece{-1, 0};
    pool.own_writer = own_writer;
    pool.writer_waits = false;
    pool.phase = PoolPhase::running;
    pool.read_error = 0;
    pool.write_error = 0;
    pool.counted = 0;
    pool.wakes = 0;
    check(pool);
}

void pool_bring(PartPool& pool, int storage) {
    if (storage < 0 || storage >= pool.storage_count || (pool.brought >> storage & 1u)) {
        pool_stops("a storage brought twice, or one that is not there");
    }
    pool.brought |= 1u << storage;
    for (int k = 0; k < kPartBuffers; ++k) give_back(pool, storage * kPartBuffers + k);
    check(pool);
}

PoolStep pool_claim_part(PartPool& pool, int worker_seat) {
    PoolWorker& worker = worker_at(pool, worker_seat);
    if (worker.buffer >= 0 || (worker.part >= 0 && worker.waits == WorkerWait::none)) {
        pool_stops("a worker claims a part while doing another");
    }
    if (!pool_running(pool) || pool.next_part >= pool.part_count) {
        worker = PoolWorker{-1, -1, WorkerWait::none};
        check(pool);
        return PoolStep::stopped;
    }
    const long long part = pool.next_part;
    OutputSlot& slot = pool.slots[part % kSlots];
    worker.part = part;
    // The slot's part goes out before this one's turn comes: the next part
    // is not claimed until then, so that no later part takes the slot first.
    if (slot.part >= 0) {
        worker.waits = WorkerWait::slot;
        check(pool);
        return PoolStep::wait;
    }
    ++pool.next_part;
    if (part == pool.part_count - 1) pool.last_part = part;
    slot = OutputSlot{part, {}, 0, false, PartEnd{0, false}};
    worker.waits = WorkerWait::none;
    check(pool);
    return PoolStep::go;
}

PoolStep pool_take(PartPool& pool, int worker_seat) {
    PoolWorker& worker = worker_at(pool, worker_seat);
    if (worker.part < 0) pool_stops("a buffer taken for no part");
    if (!pool_running(pool)) {
        worker.waits = WorkerWait::none;
        if (worker.buffer < 0) {
            if (pool.free_count == 0) pool_stops("no buffer left for a worker after a stop");
            worker.buffer = pool.free_buffers[--pool.free_count];
        }
        check(pool);
        return PoolStep::stopped;
    }
    if (worker.buffer >= 0) pool_stops("a worker takes a second buffer");
    const int first = first_waiter(pool);
    if (pool.free_count > kept_back(pool, worker) &&
        (first < 0 || first == worker_seat || pool.workers[first].part > worker.part)) {
        worker.waits = WorkerWait::none;
        worker.buffer = pool.free_buffers[--pool.free_count];
        // The next earliest may take one too.
        wake_for_buffers(pool);
        check(pool);
        return PoolStep::go;
    }
    worker.waits = WorkerWait::buffer;
    check(pool);
    return PoolStep::wait;
}

void pool_hand_over(PartPool& pool, int worker_seat, std::size_t bytes) {
    PoolWorker& worker = worker_at(pool, worker_seat);
    if (worker.buffer < 0 || worker.part < 0) pool_stops("a buffer handed over that the worker does not hold");
    if (!pool_running(pool)) {
        check(pool);
        return;
    }
    OutputSlot& slot = pool.slots[worker.part % kSlots];
    if (slot.part != worker.part || slot.finished || slot.count >= kPoolBuffers) pool_stops("a piece of a part not started");
    slot.pieces[slot.count++] = Piece{worker.buffer, bytes};
    worker.buffer = -1;
    note_output(pool);
    check(pool);
}

void pool_end_part(PartPool& pool, int worker_seat, std::size_t bytes, PartEnd end) {
    PoolWorker& worker = worker_at(pool, worker_seat);
    if (worker.part < 0) pool_stops("a part ended that was not started");
    if (pool_running(pool)) {
        OutputSlot& slot = pool.slots[worker.part % kSlots];
        if (slot.part != worker.part || slot.finished) pool_stops("a part ended twice");
        if (bytes > 0) {
            if (worker.buffer < 0 || slot.count >= kPoolBuffers) pool_stops("a last piece without a buffer");
            slot.pieces[slot.count++] = Piece{worker.buffer, bytes};
            worker.buffer = -1;
        }
        slot.end = end;
        slot.finished = true;
    }
    const int unused = worker.buffer;
    worker = PoolWorker{-1, -1, WorkerWait::none};
    if (unused >= 0) give_back(pool, unused);
    note_output(pool);
    check(pool);
}

PoolWrite pool_next_write(PartPool& pool, Piece& piece) {
    // One writer at a time: the one writing now comes back for the rest.
    if (pool.out.buffer >= 0) {
        if (pool.own_writer) pool_stops("a second writer beside the writer thread");
        check(pool);
        return PoolWrite::wait;
    }
    while (pool_running(pool)) {
        OutputSlot& slot = pool.slots[pool.turn % kSlots];
        if (slot.part == pool.turn && slot.count > 0) {
            piece = slot.pieces[0];
            --slot.count;
            for (int k = 0; k < slot.count; ++k) slot.pieces[k] = slot.pieces[k + 1];
            pool.out = piece;
            check(pool);
            return PoolWrite::piece;
        }
        if (slot.part != pool.turn || !slot.finished) {
            pool.writer_waits = pool.own_writer;
            check(pool);
            return PoolWrite::wait;
        }
        // The turn's part is out: how it ended counts for the parts behind.
        if (slot.end.read_error) pool.read_error = slot.end.read_error;
        pool.counted += slot.end.counted;
        slot.part = -1;
        for (int k = 0; k < pool.worker_count; ++k) {
            PoolWorker& waiting = pool.workers[k];
            if (waiting.waits == WorkerWait::slot && waiting.part % kSlots == pool.turn % kSlots) {
                waiting.waits = WorkerWait::woken;
                wake(pool, k);
            }
        }
        ++pool.turn;
        if (!slot.end.goes_on || (pool.last_part >= 0 && pool.turn > pool.last_part)) {
            stop(pool, PoolPhase::ended);
        } else {
            // The new turn's part may take the last free buffer.
            wake_for_buffers(pool);
        }
    }
    check(pool);
    return PoolWrite::done;
}

void pool_written(PartPool& pool, int error) {
    if (pool.out.buffer < 0) pool_stops("a write ended that never began");
    const int buffer = pool.out.buffer;
    pool.out = Piece{-1, 0};
    give_back(pool, buffer);
    if (error) {
        pool.write_error = error;
        stop(pool, PoolPhase::cancelled);
    }
    check(pool);
}

namespace {

// 1. Each buffer of a storage brought is in exactly one place.
const char* buffers_misplaced(const PartPool& pool) {
    int places[kPoolBuffers] = {};
    bool in_range = pool.free_count >= 0 && pool.free_count <= kPoolBuffers;
    const auto place = [&](int buffer) {
        if (buffer < 0 || buffer >= kPoolBuffers) {
            in_range = false;
        } else {
            ++places[buffer];
        }
    };
    for (int k = 0; in_range && k < pool.free_count; ++k) place(pool.free_buffers[k]);
    for (const PoolWorker& worker : pool.workers) {
        if (worker.buffer >= 0) place(worker.buffer);
    }
    for (const OutputSlot& slot : pool.slots) {
        if (slot.count < 0 || slot.count > kPoolBuffers) return "2: a slot holds more pieces than there are buffers";
        for (int k = 0; k < slot.count; ++k) place(slot.pieces[k].buffer);
    }
    if (pool.out.buffer >= 0) place(pool.out.buffer);
    if (!in_range) return "1: a buffer that is not the pool's";
    for (int buffer = 0; buffer < kPoolBuffers; ++buffer) {
        const bool brought = buffer / kPartBuffers < pool.storage_count && (pool.brought >> (buffer / kPartBuffers) & 1u);
        if (places[buffer] != (brought ? 1 : 0)) return "1: a buffer held twice, lost, or not brought";
    }
    return nullptr;
}

// 2. Slots in use hold parts from the turn on, each in its own.
const char* slots_misplaced(const PartPool& pool) {
    for (int k = 0; k < kSlots; ++k) {
        const OutputSlot& slot = pool.slots[k];
        if (slot.part < 0) {
            if (slot.count != 0) return "2: pieces in a free slot";
            continue;
        }
        if (slot.part % kSlots != k || slot.part < pool.turn || slot.part >= pool.turn + kSlots) {
            return "2: a slot holds a part out of its place";
        }
    }
    return nullptr;
}

// 3. Converting, a part of one's own and at most one buffer; waiting, none.
const char* workers_misheld(const PartPool& pool) {
    for (int k = 0; k < kMaxPoolStorages; ++k) {
        const PoolWorker& worker = pool.workers[k];
        if (k >= pool.worker_count) {
            if (worker.part >= 0 || worker.buffer >= 0 || worker.waits != WorkerWait::none) return "3: a worker not there";
            continue;
        }
        if (worker.waits != WorkerWait::none) {
            if (worker.buffer >= 0) return "3: a waiting worker holds a buffer";
            if (worker.part < 0) return "3: a worker waits for no part";
            continue;
        }
        if (worker.part < 0) {
            if (worker.buffer >= 0) return "3: a buffer held for no part";
            continue;
        }
        const OutputSlot& slot = pool.slots[worker.part % kSlots];
        if (pool_running(pool) && (slot.part != worker.part || slot.finished)) {
            return "3: a worker does a part that is not in its slot";
        }
    }
    return nullptr;
}

// 4. What is out being written is the turn's part's, while running.
const char* out_not_the_turns(const PartPool& pool) {
    const OutputSlot& turn = pool.slots[pool.turn % kSlots];
    if (pool.out.buffer >= 0 && (!pool_running(pool) || turn.part != pool.turn)) {
        return "4: a piece out that is not the turn's";
    }
    return nullptr;
}

// 5. While running, a buffer is free or the turn's part holds one.
const char* turn_stuck(const PartPool& pool) {
    if (!pool_running(pool) || pool.brought == 0 || pool.free_count != 0) return nullptr;
    const OutputSlot& turn = pool.slots[pool.turn % kSlots];
    bool holds = pool.out.buffer >= 0 || (turn.part == pool.turn && turn.count > 0);
    for (int k = 0; k < pool.worker_count; ++k) {
        holds = holds || (pool.workers[k].part == pool.turn && pool.workers[k].buffer >= 0);
    }
    return holds ? nullptr : "5: the turn's part can get no buffer";
}

// 6. No worker left asleep that may go on.
const char* worker_left_asleep(const PartPool& pool) {
    bool woken = false;
    for (int k = 0; k < pool.worker_count; ++k) {
        const PoolWorker& worker = pool.workers[k];
        woken = woken || worker.waits == WorkerWait::woken;
        if (worker.waits == WorkerWait::slot && pool.slots[worker.part % kSlots].part < 0) {
            return "6: a worker waits for a free slot";
        }
    }
    const int first = first_waiter(pool);
    if (!woken && first >= 0 && pool.free_count >= wanted(pool, pool.workers[first])) {
        return "6: a worker asleep where it may take a buffer";
    }
    return nullptr;
}

// 7. Ended or cancelled: nothing waits, and a spare for each worker.
const char* stop_unclean(const PartPool& pool) {
    if (pool_running(pool)) return nullptr;
    int without = 0;
    for (int k = 0; k < pool.worker_count; ++k) {
        const PoolWorker& worker = pool.workers[k];
        if (worker.waits == WorkerWait::slot || worker.waits == WorkerWait::buffer) return "7: a worker waits after a stop";
        if (worker.part >= 0 && worker.buffer < 0) ++without;
    }
    for (const OutputSlot& slot : pool.slots) {
        if (slot.count > 0) return "7: a piece waits after a stop";
    }
    return pool.free_count < without ? "7: no spare buffer for a worker after a stop" : nullptr;
}

// 8. The writer thread waits only for output to come.
const char* writer_asleep_with_output(const PartPool& pool) {
    if (pool.writer_waits && (!pool.own_writer || !pool_running(pool) || has_output(pool))) {
        return "8: the writer thread asleep with output to write";
    }
    return nullptr;
}

// 9. Nothing behind the part that runs to the end.
const char* past_the_last_part(const PartPool& pool) {
    if (pool.last_part < 0) return nullptr;
    if (pool.turn > pool.last_part + 1) return "9: the turn passed the last part";
    for (const PoolWorker& worker : pool.workers) {
        if (worker.part > pool.last_part) return "9: a part behind the last";
    }
    return nullptr;
}

// 10. Parts are claimed in order, each once; only the next waits to be.
const char* claims_out_of_order(const PartPool& pool) {
    if (pool.next_part < 0 || pool.next_part > pool.part_count || pool.turn > pool.next_part) {
        return "10: a claim out of order";
    }
    for (const PoolWorker& worker : pool.workers) {
        if (worker.part > pool.next_part || (worker.part == pool.next_part && worker.waits == WorkerWait::none)) {
            return "10: a worker does a part not claimed";
        }
        if (worker.waits == WorkerWait::slot && worker.part != pool.next_part) return "10: a claimed part waits for its slot";
    }
    return nullptr;
}

}  // namespace

// Each invariant of part_pool.h, in its order: the first one broken.
const char* pool_broken(const PartPool& pool) {
    const char* (*const checks[])(const PartPool&) = {
        buffers_misplaced, slots_misplaced,    workers_misheld,           out_not_the_turns, turn_stuck,
        worker_left_asleep, stop_unclean,      writer_asleep_with_output, past_the_last_part, claims_out_of_order,
    };
    for (const auto broken_by : checks) {
        if (const char* what = broken_by(pool)) return what;
    }
    return nullptr;
}

}  // namespace talvern
