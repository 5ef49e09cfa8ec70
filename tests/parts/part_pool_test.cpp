// The parts' pool: its steps one by one, and simulated workers driving it
// through random interleavings, every invariant checked after each step.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "parts/part_pool.h"

namespace {

using namespace talvern;

// More parts than any test here claims.
constexpr long long kTestParts = 1000;

void expect_sound(const PartPool& pool) {
    const char* broken = pool_broken(pool);
    EXPECT_EQ(broken, nullptr) << broken;
}

// One storage, two workers: the part behind the turn leaves the last
// buffer to the turn's part; a part behind the next one is woken only once
// kRefill more are free; the turn's part is woken as soon as one is.
TEST(PartPool, TheTurnsPartGetsTheLastBuffer) {
    PartPool pool;
    open_pool(pool, kTestParts, 3, 3, false);
    pool_bring(pool, 0);
    for (int seat = 0; seat < 3; ++seat) {
        ASSERT_EQ(pool_claim_part(pool, seat), PoolStep::go);
        EXPECT_EQ(pool.workers[seat].part, seat) << "parts are claimed in order";
    }
    ASSERT_EQ(pool_take(pool, 1), PoolStep::go);
    ASSERT_EQ(pool_take(pool, 2), PoolStep::go);
    pool_hand_over(pool, 1, 10);
    EXPECT_EQ(pool_take(pool, 1), PoolStep::wait) << "the last free buffer is the turn's";
    ASSERT_EQ(pool_take(pool, 0), PoolStep::go);
    EXPECT_EQ(pool.free_count, 0);
    pool_take_wakes(pool);
    // Part 2 waits too. Part 0's end frees a buffer, which part 1 may not
    // take before its turn; once part 0 is out, it is woken for it.
    pool_hand_over(pool, 2, 20);
    EXPECT_EQ(pool_take(pool, 2), PoolStep::wait);
    pool_end_part(pool, 0, 0, PartEnd{0, true});
    EXPECT_EQ(pool_take_wakes(pool), 0u);
    Piece piece{-1, 0};
    ASSERT_EQ(pool_next_write(pool, piece), PoolWrite::piece);
    EXPECT_EQ(piece.bytes, 10u);
    EXPECT_EQ(pool.turn, 1);
    EXPECT_EQ(pool_take_wakes(pool), 1u << 1);
    ASSERT_EQ(pool_take(pool, 1), PoolStep::go);
    // Part 2, behind the turn, leaves the one written to the turn's part.
    pool_written(pool, 0);
    EXPECT_EQ(pool_take_wakes(pool), 0u);
    EXPECT_EQ(pool_take(pool, 2), PoolStep::wait);
    expect_sound(pool);
}

// The next part is not claimed while its slot holds an earlier part: the
// workers that would claim it wait, and the slot's freeing wakes them
// alone; the first to come back claims it, the next claims the part behind.
TEST(PartPool, ASlotFreedWakesItsNextPartOnly) {
    PartPool pool;
    open_pool(pool, kTestParts, 3, 3, true);
    for (int storage = 0; storage < 3; ++storage) pool_bring(pool, storage);
    ASSERT_EQ(pool_claim_part(pool, 0), PoolStep::go);
    ASSERT_EQ(pool_take(pool, 0), PoolStep::go);
    pool_end_part(pool, 0, 5, PartEnd{0, true});
    for (long long part = 1; part < kSlots; ++part) {
        ASSERT_EQ(pool_claim_part(pool, 0), PoolStep::go);
        ASSERT_EQ(pool_take(pool, 0), PoolStep::go);
        pool_end_part(pool, 0, 0, PartEnd{0, true});
    }
    EXPECT_EQ(pool_claim_part(pool, 1), PoolStep::wait);
    ASSERT_EQ(pool_claim_part(pool, 2), PoolStep::wait);
    EXPECT_EQ(pool.next_part, kSlots) << "no part claimed while its slot is taken";
    pool_take_wakes(pool);
    Piece piece{-1, 0};
    ASSERT_EQ(pool_next_write(pool, piece), PoolWrite::piece);
    pool_written(pool, 0);
    EXPECT_EQ(pool_take_wakes(pool), 0u);
    // Part 0 is out, and the empty parts behind it: every slot is free.
    ASSERT_EQ(pool_next_write(pool, piece), PoolWrite::wait);
    EXPECT_EQ(pool.turn, kSlots);
    EXPECT_EQ(pool_take_wakes(pool), (1u << 1) | (1u << 2));
    EXPECT_EQ(pool_claim_part(pool, 2), PoolStep::go);
    EXPECT_EQ(pool.workers[2].part, kSlots);
    EXPECT_EQ(pool_claim_part(pool, 1), PoolStep::go);
    EXPECT_EQ(pool.workers[1].part, kSlots + 1);
    expect_sound(pool);
}

// A failed write cancels: the pieces handed over are free again, every
// waiting worker goes on, a worker without a buffer gets one of its own,
// and nothing is started or written after it.
TEST(PartPool, AFailedWriteCancelsWithPiecesInHand) {
    PartPool pool;
    open_pool(pool, kTestParts, 2, 2, true);
    pool_bring(pool, 0);
    pool_bring(pool, 1);
    ASSERT_EQ(pool_claim_part(pool, 0), PoolStep::go);
    ASSERT_EQ(pool_claim_part(pool, 1), PoolStep::go);
    ASSERT_EQ(pool_take(pool, 0), PoolStep::go);
    ASSERT_EQ(pool_take(pool, 1), PoolStep::go);
    for (int k = 0; k < 3; ++k) {
        pool_hand_over(pool, 1, 100);
        ASSERT_EQ(pool_take(pool, 1), PoolStep::go);
    }
    pool_hand_over(pool, 1, 100);
    EXPECT_EQ(pool_take(pool, 1), PoolStep::wait);
    pool_hand_over(pool, 0, 7);
    Piece piece{-1, 0};
    ASSERT_EQ(pool_next_write(pool, piece), PoolWrite::piece);
    EXPECT_EQ(pool_take(pool, 0), PoolStep::go);
    pool_take_wakes(pool);
    pool_written(pool, ENOSPC);
    EXPECT_EQ(pool.phase, PoolPhase::cancelled);
    EXPECT_EQ(pool.write_error, ENOSPC);
    EXPECT_EQ(pool_take_wakes(pool), 1u << 1);
    EXPECT_EQ(pool.free_count, 5) << "the four pieces of part 1 and the one written are free";
    EXPECT_EQ(pool_take(pool, 1), PoolStep::stopped);
    EXPECT_GE(pool.workers[1].buffer, 0);
    const int kept = pool.workers[0].buffer;
    pool_hand_over(pool, 0, 9);
    EXPECT_EQ(pool_take(pool, 0), PoolStep::stopped);
    EXPECT_EQ(pool.workers[0].buffer, kept) << "after a stop a worker keeps filling its own buffer";
    pool_end_part(pool, 0, 9, PartEnd{0, true});
    EXPECT_EQ(pool_claim_part(pool, 0), PoolStep::stopped);
    EXPECT_EQ(pool_next_write(pool, piece), PoolWrite::done);
    expect_sound(pool);
}

// A part that ends the input ends the job there: what follows is dropped,
// its read error is the job's, and the job is ended, not cancelled.
TEST(PartPool, APartThatDoesNotGoOnEndsTheJob) {
    PartPool pool;
    open_pool(pool, kTestParts, 2, 2, false);
    pool_bring(pool, 0);
    pool_bring(pool, 1);
    ASSERT_EQ(pool_claim_part(pool, 0), PoolStep::go);
    ASSERT_EQ(pool_claim_part(pool, 1), PoolStep::go);
    ASSERT_EQ(pool_take(pool, 1), PoolStep::go);
    pool_hand_over(pool, 1, 1);
    ASSERT_EQ(pool_take(pool, 0), PoolStep::go);
    pool_end_part(pool, 0, 3, PartEnd{EIO, false});
    Piece piece{-1, 0};
    ASSERT_EQ(pool_next_write(pool, piece), PoolWrite::piece);
    EXPECT_EQ(piece.bytes, 3u);
    pool_written(pool, 0);
    EXPECT_EQ(pool_next_write(pool, piece), PoolWrite::done);
    EXPECT_EQ(pool.phase, PoolPhase::ended);
    EXPECT_EQ(pool.read_error, EIO);
    EXPECT_EQ(pool.write_error, 0);
    ASSERT_EQ(pool_take(pool, 1), PoolStep::stopped);
    pool_end_part(pool, 1, 0, PartEnd{0, true});
    expect_sound(pool);
}

// Steps the protocol never takes stop the program with a message, rather
// than hand out a buffer twice.
TEST(PartPoolDeathTest, ImpossibleStepsStop) {
    // Forked, not started again: under an emulator (qemu-user) a new start
    // of the test program would not go through it.
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto pool_with_a_part = [] {
        static PartPool pool;
        open_pool(pool, kTestParts, 2, 2, false);
        pool_bring(pool, 0);
        if (pool_claim_part(pool, 0) != PoolStep::go) std::abort();
        return &pool;
    };
    EXPECT_DEATH(pool_hand_over(*pool_with_a_part(), 0, 1), "a buffer handed over that the worker does not hold");
    EXPECT_DEATH(pool_bring(*pool_with_a_part(), 0), "a storage brought twice");
    EXPECT_DEATH(pool_take(*pool_with_a_part(), 1), "a buffer taken for no part");
    EXPECT_DEATH(pool_written(*pool_with_a_part(), 0), "a write ended that never began");
    EXPECT_DEATH(
        {
            PartPool& pool = *pool_with_a_part();
            pool_take(pool, 0);
            pool_take(pool, 0);
        },
        "a worker takes a second buffer");
}

// The model check. Simulated workers (and a writer thread, where there is
// one) take the driver's steps in random order: claims, starts, takes,
// hand-overs, ends, writes that fail, parts that end the input. A step
// that says wait puts its thread to sleep until a step wakes its seat (a
// wake for a thread awake is kept for its next sleep, as the sleepers
// keep it).
struct ModelRun {
    unsigned long long seed;
    std::string fault;  // empty: sound
    long long steps;
};

// A piece's bytes name it: its part and its number in the part.
std::size_t piece_id(long long part, int seq) { return static_cast<std::size_t>(part * 64 + seq + 1); }
constexpr std::size_t kFree = 0;

enum class Pc { bring, claim, take_first, fill, take_again, write_next, write_done, writer_bring, gone };

struct Actor {
    Pc pc;
    Pc after_write;  // where a worker goes on once nothing is left to write
    bool asleep;
    bool kept;       // a wake kept for the next sleep
    long long part;
    int seq;         // pieces handed over in the part
    bool cancelled;  // the conversion's writes are dropped
    int next_storage;
    Piece writing;
};

// As many storages as a log's conversion brings at most.
constexpr int kModelStorages = 3;

ModelRun model_run(unsigned long long seed) {
    ModelRun run{seed, "", 0};
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned long long>(n)); };
    const int storages = 1 + pick(kModelStorages);
    const int workers = 1 + pick(storages);
    const bool own_writer = pick(2) == 0;
    // Now and then one worker runs seldom, so that the others run far ahead.
    const int laggard = workers > 1 && pick(3) == 0 ? pick(workers) : -1;
    // Now and then more parts than slots, most of them empty (as a log's
    // cells without a cut are): slots are used again while earlier parts
    // wait.
    const bool many = pick(4) == 0;
    const long long parts = 1 + pick(many ? 3 * kSlots : 12);
    std::vector<int> pieces(static_cast<std::size_t>(parts));
    std::vector<bool> last_bytes(pieces.size());
    std::vector<PartEnd> ends(pieces.size());
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const bool empty = many && pick(8) != 0;
        pieces[p] = empty ? 0 : pick(8) == 0 ? pick(2 * kPoolBuffers + 2) : pick(3);
        last_bytes[p] = !empty && pick(4) != 0;
        const bool goes_on = pick(many ? 400 : 12) != 0;
        ends[p] = PartEnd{goes_on || pick(2) ? 0 : EIO, goes_on};
    }
    // What goes out: every piece of every part up to the first that ends
    // the input; a write that fails ends it at that write.
    std::vector<std::size_t> expected;
    long long ending = parts - 1;
    for (long long p = 0; p < parts; ++p) {
        const std::size_t k = static_cast<std::size_t>(p);
        for (int s = 0; s < pieces[k]; ++s) expected.push_back(piece_id(p, s));
        if (last_bytes[k]) expected.push_back(piece_id(p, pieces[k]));
        if (!ends[k].goes_on) {
            ending = p;
            break;
        }
    }
    const long long fail_at = pick(3) == 0 ? pick(static_cast<int>(expected.size()) + 1) : -1;

    PartPool pool;
    open_pool(pool, parts, workers, storages, own_writer);
    std::vector<Actor> actors(static_cast<std::size_t>(kWriterSeat) + 1, Actor{Pc::gone, Pc::gone, false, false, -1, 0, false, 0, {-1, 0}});
    for (int k = 0; k < workers; ++k) actors[static_cast<std::size_t>(k)].pc = Pc::bring;
    if (own_writer) actors[kWriterSeat] = Actor{Pc::writer_bring, Pc::gone, false, false, -1, 0, false, workers, {-1, 0}};
    std::size_t content[kPoolBuffers];
    for (std::size_t& c : content) c = kFree;
    std::vector<std::size_t> written;
    bool stopped_seen = false;

    const auto fail = [&](const std::string& what) {
        if (run.fault.empty()) run.fault = what + " at step " + std::to_string(run.steps);
    };
    const auto held = [&](int seat) { return pool.workers[seat].buffer; };
    // A thread that must wait sleeps, unless a wake was kept for it.
    const auto sleep = [&](Actor& a) {
        if (a.kept) {
            a.kept = false;
        } else {
            a.asleep = true;
        }
    };
    const auto take_buffer = [&](int seat, Actor& a, PoolStep step) {
        const int buffer = held(seat);
        if (step == PoolStep::wait) return;
        if (buffer < 0 || buffer >= kPoolBuffers) return fail("no buffer after a take");
        if (content[buffer] != kFree) return fail("buffer " + std::to_string(buffer) + " taken while another holds it");
        content[buffer] = piece_id(a.part, a.seq);
    };
    const auto to_writing = [&](Actor& a, Pc after) {
        a.after_write = after;
        a.pc = own_writer ? after : Pc::write_next;
    };
    const auto next_write = [&](Actor& a, Pc on_wait) {
        Piece piece{-1, 0};
        const PoolWrite w = pool_next_write(pool, piece);
        if (w == PoolWrite::piece) {
            if (piece.buffer < 0 || content[piece.buffer] != piece.bytes) return fail("a piece's buffer was filled by another");
            written.push_back(piece.bytes);
            a.writing = piece;
            a.pc = Pc::write_done;
        } else if (w == PoolWrite::wait && on_wait == Pc::write_next) {
            sleep(a);  // the writer thread
        } else if (w == PoolWrite::wait) {
            a.pc = on_wait;
        } else {
            a.pc = on_wait == Pc::write_next ? Pc::gone : on_wait;
        }
    };

    for (;;) {
        std::vector<int> ready;
        bool any = false;
        for (int k = 0; k <= kWriterSeat; ++k) {
            const Actor& a = actors[static_cast<std::size_t>(k)];
            if (a.pc == Pc::gone) continue;
            any = true;
            if (a.asleep) continue;
            ready.push_back(k);
        }
        if (!any) break;
        if (ready.empty()) {
            fail("every thread asleep before the job ended");
            break;
        }
        if (++run.steps > 200000) {
            fail("the job does not end");
            break;
        }
        int seat = ready[static_cast<std::size_t>(pick(static_cast<int>(ready.size())))];
        // A laggard seldom runs: the others go far ahead of its part.
        if (seat == laggard && ready.size() > 1 && pick(64) != 0) {
            seat = ready[static_cast<std::size_t>(ready[0] == laggard ? 1 : 0)];
        }
        Actor& a = actors[static_cast<std::size_t>(seat)];
        switch (a.pc) {
        case Pc::bring:
            pool_bring(pool, seat);
            a.pc = Pc::claim;
            break;
        case Pc::claim: {
            const PoolStep step = pool_claim_part(pool, seat);
            if (step == PoolStep::wait) {
                sleep(a);
                break;
            }
            a.part = pool.workers[seat].part;
            a.seq = 0;
            a.cancelled = false;
            a.pc = step == PoolStep::go ? Pc::take_first : Pc::gone;
            break;
        }
        case Pc::take_first: {
            const PoolStep step = pool_take(pool, seat);
            take_buffer(seat, a, step);
            if (step == PoolStep::wait) {
                sleep(a);
            } else if (step == PoolStep::go) {
                a.pc = Pc::fill;
            } else {
                content[held(seat)] = kFree;
                pool_end_part(pool, seat, 0, PartEnd{0, false});
                to_writing(a, Pc::claim);
            }
            break;
        }
        case Pc::fill: {
            const int buffer = held(seat);
            if (buffer < 0 || content[buffer] != piece_id(a.part, a.seq)) {
                fail("a worker's buffer was taken by another");
                break;
            }
            const std::size_t k = static_cast<std::size_t>(a.part);
            if (!a.cancelled && a.seq < pieces[k]) {
                pool_hand_over(pool, seat, piece_id(a.part, a.seq));
                if (held(seat) < 0) ++a.seq;  // handed over (not kept after a stop)
                to_writing(a, Pc::take_again);
                break;
            }
            const bool last = !a.cancelled && last_bytes[k];
            pool_end_part(pool, seat, last ? piece_id(a.part, a.seq) : 0, ends[k]);
            if (!last || !pool_running(pool)) content[buffer] = kFree;
            if (held(seat) >= 0) fail("a buffer kept after the part's end");
            to_writing(a, Pc::claim);
            break;
        }
        case Pc::take_again: {
            const int kept = held(seat);
            const PoolStep step = pool_take(pool, seat);
            if (kept >= 0) {
                // Kept after a stop: its own still.
                if (step != PoolStep::stopped || held(seat) != kept) fail("a kept buffer taken away");
                content[kept] = piece_id(a.part, a.seq);
            } else {
                take_buffer(seat, a, step);
            }
            if (step == PoolStep::wait) {
                sleep(a);
                break;
            }
            a.cancelled = a.cancelled || step == PoolStep::stopped;
            a.pc = Pc::fill;
            break;
        }
        case Pc::write_next:
            next_write(a, seat == kWriterSeat ? Pc::write_next : a.after_write);
            break;
        case Pc::write_done: {
            const bool failed = static_cast<long long>(written.size()) - 1 == fail_at;
            content[a.writing.buffer] = kFree;
            pool_written(pool, failed ? ENOSPC : 0);
            a.pc = Pc::write_next;
            break;
        }
        case Pc::writer_bring:
            if (a.next_storage < storages) {
                pool_bring(pool, a.next_storage++);
            } else {
                a.pc = Pc::write_next;
            }
            break;
        case Pc::gone:
            break;
        }
        // Once over, the pieces that will never go out are free again.
        if (!pool_running(pool) && !stopped_seen) {
            stopped_seen = true;
            for (int b = 0; b < kPoolBuffers; ++b) {
                bool in_hand = false;
                for (int k = 0; k < workers; ++k) in_hand = in_hand || held(k) == b;
                if (!in_hand) content[b] = kFree;
            }
        }
        const unsigned wakes = pool_take_wakes(pool);
        for (int k = 0; k <= kWriterSeat; ++k) {
            if (!(wakes >> k & 1u)) continue;
            Actor& woken = actors[static_cast<std::size_t>(k)];
            if (woken.asleep) {
                woken.asleep = false;
            } else {
                woken.kept = true;
            }
        }
        if (const char* broken = pool_broken(pool)) fail(broken);
        for (int k = 0; k < workers; ++k) {
            for (int j = k + 1; j < workers; ++j) {
                if (held(k) >= 0 && held(k) == held(j)) fail("one buffer in two workers' hands");
            }
        }
        if (!run.fault.empty()) return run;
    }
    if (!run.fault.empty()) return run;
    if (pool_running(pool)) return ModelRun{seed, "every thread gone, the job still running", run.steps};
    const bool cancelled = fail_at >= 0 && fail_at < static_cast<long long>(expected.size());
    if (cancelled) expected.resize(static_cast<std::size_t>(fail_at) + 1);
    if (written != expected) return ModelRun{seed, "the pieces went out out of order, or some not at all", run.steps};
    if (pool.phase != (cancelled ? PoolPhase::cancelled : PoolPhase::ended)) return ModelRun{seed, "ended in the wrong state", run.steps};
    if (pool.write_error != (cancelled ? ENOSPC : 0)) return ModelRun{seed, "the write error lost", run.steps};
    if (!cancelled && pool.read_error != ends[static_cast<std::size_t>(ending)].read_error) {
        return ModelRun{seed, "the read error of the part that ended the input lost", run.steps};
    }
    return run;
}

// Fixed seeds here; TALVERN_MODEL_SEED and TALVERN_MODEL_RUNS choose
// others, and TALVERN_MODEL_SECONDS runs on for that long instead (CI runs
// fresh seeds for a minute).
TEST(PartPoolModel, RandomInterleavingsKeepEveryInvariant) {
    const char* seed_text = std::getenv("TALVERN_MODEL_SEED");
    const char* runs_text = std::getenv("TALVERN_MODEL_RUNS");
    const char* seconds_text = std::getenv("TALVERN_MODEL_SECONDS");
    const unsigned long long first = seed_text ? std::strtoull(seed_text, nullptr, 10) : 1;
    const long long runs = runs_text ? std::strtoll(runs_text, nullptr, 10) : 20000;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::seconds(seconds_text ? std::strtoll(seconds_text, nullptr, 10) : 0);
    long long steps = 0;
    long long k = 0;
    for (; seconds_text ? std::chrono::steady_clock::now() < until : k < runs; ++k) {
        const ModelRun run = model_run(first + static_cast<unsigned long long>(k));
        steps += run.steps;
        ASSERT_EQ(run.fault, "") << "seed " << run.seed << " (TALVERN_MODEL_SEED=" << run.seed << " TALVERN_MODEL_RUNS=1)";
    }
    std::printf("model check: %lld runs from seed %llu, %lld steps\n", k, first, steps);
}

}  // namespace
