// A log in a file converted in parts by several threads: byte for byte what
// the whole conversion writes, wherever the parts are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "convert/parallel_conversion.h"

#include "support/frame_fixture.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/memory_streams.h"
#include "support/random_log.h"

namespace {

using namespace talvern_test;

// A long stretch without headings: more than a read's worth.
std::string long_stretch(unsigned) {
    std::string stretch;
    for (std::size_t n = 0; n < 70000; n += 50) stretch += std::string(48, 's') + "\r\n";
    return stretch;
}

// Logs pieced together at random around forum headings, the places where
// parts are cut, with what must keep a heading from being such a place
// close by: a header or a header-like line before it (whose second line it
// would be), CRs and Ctrl-Zs in it or before it, lines too long to be read
// whole, headings that are no headings, and long stretches without any.
std::string log_with_headings(unsigned seed, std::size_t size) {
    static const LogPieces pieces{
        {
            kFpcHeading,
            "- FMUSIC  MES(03):" "\x89\xB9\x8A\x79" " 96/05/12 -\r\n",  // 音楽
            "- FBAD  MES(01): no stamp here\n",
            "- FPC  MES(01): 12/34567 -\r\r\n",
            "- FPC  MES(01): 12/34567 -\r",
            "- FPC  MES(01):" + std::string(1030, 'r') + " 12/34567 -\n",
            kHeader + kSecond + "body text\n",
            kHeader,
            "123/456 header-like\n",
            "12345/67890 header-like\n",
            "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "  room name  \x94\xAD\x8C\xBE\x90\x94 3\n",  // －会議室 ... 発言数
            "CCS(N)>GO FPC\n",
            "#comment\n",
            "plain text line\r\n",
            "lf only\n",
            "\r\n",
            std::string("nul\0byte\n", 9),
            std::string(1100, 'L') + "\n",
            "lone\rcr\n",
            "\x1a",
        },
        64, 70, "\r\n", long_stretch(0), long_stretch,
    };
    return random_log(seed, size, pieces);
}

TEST(Parts, AgreeWithTheWholeConversion) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const std::size_t size = seed % 8 == 0 ? 300000 : 2000 + seed * 700;
        const std::string log = log_with_headings(seed, size) + (seed % 3 ? "last line  " : "");
        const Outcome whole = run(log, {"-Kk"});
        for (const std::size_t part : {64u, 257u, 1000u, 4096u, 70000u}) {
            const Outcome parts = run_in_parts(log, {"-Kk"}, part);
            ASSERT_EQ(parts.status, whole.status) << "seed " << seed << ", part " << part;
            ASSERT_EQ(parts.err, whole.err) << "seed " << seed << ", part " << part;
            ASSERT_EQ(parts.frames, whole.frames) << "seed " << seed << ", part " << part;
            ASSERT_TRUE(same_bytes(parts.out, whole.out)) << "seed " << seed << ", part " << part;
        }
    }
}

// The example log, and a cut right at the start, at the end, and at every
// place a heading can stand.
TEST(Parts, CutsAtTheEdges) {
    const std::string body = kHeader + kSecond + "text\n";
    const std::vector<std::string> logs = {
        "x\n" + kFpcHeading + body,
        kFpcHeading + body + "x\n" + kFpcHeading,
        "x\n" + kFpcHeading + body + "x\n" + kFpcHeading + "\x1a" + kFpcHeading + body,
        kHeader + kFpcHeading + body,
        std::string(5000, 'z') + "\n" + kFpcHeading + std::string(5000, 'y') + "\n",
        // Lines that would pass for tags, behind headings and at the end.
        "x\n" + kFpcHeading + kHeader + "#E\nbody\n" + kFpcHeading + kHeader + "#S x\n#K\n" + kFpcHeading + "#E  ",
    };
    for (const std::string& log : logs) {
        for (std::size_t part = 1; part < log.size() + 2; part += 3) {
            ASSERT_TRUE(same_bytes(run_in_parts(log, {}, part).out, convert(log))) << part;
        }
    }
}

// A heading that the conversion does not read as one, whole, is no place
// to cut: one over 1022 bytes (read in pieces), one behind a header (its
// second line), one with a lone CR. And a Ctrl-Z inside a part ends the
// output there, with later parts converted but dropped, their messages
// not counted.
TEST(Parts, NoCutWhereTheStateIsNotKnown) {
    const std::string body = kHeader + kSecond + "text\n";
    const std::string long_heading = "- FPC  MES(01):" + std::string(1030, 'r') + " 12/34567 -\n";
    const std::vector<std::string> logs = {
        kFpcHeading + body + long_heading + body + "x\n" + kFpcHeading + body,
        kFpcHeading + body + kHeader + kFpcHeading + body,
        kFpcHeading + body + "x\n- FPC  MES(01): 12/34567 -\r\r\n" + body,
        "x\n" + kFpcHeading + body + "a\x1a b\nc\n" + kFpcHeading + body + "c\n" + kFpcHeading + body,
    };
    const long long frames[] = {3, 3, 2, 1};
    for (std::size_t k = 0; k < logs.size(); ++k) {
        const Outcome whole = run(logs[k]);
        ASSERT_EQ(whole.frames, frames[k]) << k;
        for (const std::size_t part : {1u, 5u, 40u, 100u, 333u}) {
            const Outcome parts = run_in_parts(logs[k], {}, part);
            ASSERT_TRUE(same_bytes(parts.out, whole.out)) << k << ", part " << part;
            ASSERT_EQ(parts.frames, whole.frames) << k << ", part " << part;
        }
    }
}

// The search for a cut reads 64 KiB at a time: a heading, or the line
// before it, across the end of one read is found in the next.
TEST(Parts, CutAcrossTheEndOfARead) {
    const std::size_t part = 4096;
    const std::size_t read_end = part - 2 * 1023 - 2 + 16 * 1024;  // where the first read of the search ends
    for (std::size_t before = read_end - 40; before < read_end + 8; before += 3) {
        std::string log;
        while (log.size() + 60 < before) log += std::string(50, 'f') + "\r\n";
        log += std::string(before - log.size() - 1, 'p') + "\n";
        log += kFpcHeading + kHeader + kSecond + "text\n";
        // A second cut further on: a part must end at the first.
        for (std::size_t n = 0; n < 2 * part; n += 52) log += std::string(50, 'g') + "\r\n";
        log += kFpcHeading + kHeader + kSecond + "more\n";
        ASSERT_TRUE(same_bytes(run_in_parts(log, {}, part).out, convert(log))) << before;
    }
}

// With one processor there are no parts (nor threads); a log with no
// place to cut is one part, converted as a stream, through the writer
// thread where the output has one; a part may fill many buffers, also of
// the storage no converting thread has. All give the whole conversion's
// bytes.
TEST(Parts, OneProcessorOrOnePart) {
    const std::string with_headings = log_with_headings(7, 200000);
    std::string without;
    while (without.size() < 300000) without += long_stretch(0) + kHeader + kSecond + "text\n";
    // Parts whose output fills many buffers, between short ones.
    std::string long_parts;
    for (int k = 0; k < 6; ++k) {
        long_parts += kFpcHeading + kHeader + kSecond + "text\n";
        for (std::size_t n = 0; n < (k % 2 ? 1000u : 900000u); n += 70000) long_parts += long_stretch(0);
    }
    struct Case {
        const std::string* log;
        int processors;
        bool writer_thread;
        bool read_in_parts;
    };
    const Case cases[] = {
        {&with_headings, 1, true, false},  {&with_headings, 1, false, false}, {&with_headings, 2, true, true},
        {&without, 4, true, true},         {&without, 4, false, true},        {&without, 1, true, false},
        {&long_parts, 4, false, true},     {&long_parts, 2, true, true},
        // Beside the writer thread, two convert into every thread's buffers.
        {&with_headings, 4, true, true},   {&long_parts, 4, true, true},
    };
    for (const Case& c : cases) {
        Streams streams;
        streams.part_bytes = 4096;
        streams.processors = c.processors;
        streams.writer_thread = c.writer_thread;
        const Outcome parts = run(*c.log, {}, streams);
        EXPECT_EQ(parts.file_reads > 0, c.read_in_parts) << c.processors << " processors";
        EXPECT_EQ(parts.status, 0);
        EXPECT_TRUE(same_bytes(parts.out, convert(*c.log))) << c.processors << " processors";
    }
}

// A file that changes while it is converted in parts, at every read the
// conversion makes of it, with one thread and with three.
struct Moving {
    std::string log;
    std::size_t part;
    int workers;
    bool writer_thread;  // the pieces written by a thread of their own
    std::size_t reads;   // of the whole conversion in parts: a change at each of them
};

std::vector<Moving> moving_files() {
    std::vector<Moving> files;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::string log = log_with_headings(seed, 20000);
        log.erase(std::remove(log.begin(), log.end(), '\x1a'), log.end());  // only the change ends it early
        for (const int workers : {1, 3}) {
            const std::size_t part = seed % 2 ? 2100u : 4096u;
            const bool writer_thread = seed % 2 == 0;
            files.push_back(Moving{log, part, workers, writer_thread, run_in_parts(log, {}, part).file_reads});
        }
    }
    return files;
}

// The streams of a run in parts of `m` with a change at read `at`.
Streams changed_at(const Moving& m, std::size_t at) {
    Streams streams;
    streams.part_bytes = m.part;
    streams.part_workers = m.workers;
    streams.writer_thread = m.writer_thread;
    streams.change.at_read = at;
    return streams;
}

// An append while the log is converted is not read: the file as it stood
// when the run began is converted, whenever the append comes.
}  // namespace

TEST(Parts, AppendedBytesAreNotRead) {
    for (const Moving& m : moving_files()) {
        const Outcome whole = run(m.log);
        for (std::size_t at = 0; at <= m.reads; ++at) {
            Streams streams = changed_at(m, at);
            streams.change.append = kFpcHeading + kHeader + kSecond + "appended\n";
            const Outcome parts = run(m.log, {}, streams);
            ASSERT_EQ(parts.status, 0) << at;
            ASSERT_EQ(parts.err, "");
            ASSERT_TRUE(same_bytes(parts.out, whole.out)) << "read " << at << ", " << m.workers << " workers";
        }
    }
}

// A file cut shorter ends the input where a read meets its new end, as the
// end of a pipe does: the output is the conversion of the log up to there,
// at once (the run does not wait for bytes that are gone). This file tells
// nothing of its state; a real one's makes the status 1 (input_change_test).
TEST(Parts, TruncationEndsTheInputWhereItIsMet) {
    for (const Moving& m : moving_files()) {
        for (const std::size_t size : {std::size_t{0}, m.log.size() / 2, m.log.size() - 100}) {
            for (std::size_t at = 0; at <= m.reads; ++at) {
                Streams streams = changed_at(m, at);
                streams.change.truncate_to = size;
                const Outcome parts = run(m.log, {}, streams);
                ASSERT_EQ(parts.status, 0);
                ASSERT_EQ(parts.err, "");
                bool matches = parts.out == convert(m.log);  // no read met the new end
                for (const std::size_t end : parts.changed_read_ends) {
                    ASSERT_GE(end, size);
                    matches = matches || parts.out == convert(m.log.substr(0, end));
                }
                ASSERT_TRUE(matches) << "cut to " << size << " at read " << at << ", " << m.workers << " workers";
            }
        }
    }
}

// A failed read, in a part or in the search for where a part ends, ends
// the input there with a read error: the output is the conversion of the
// log up to the failed read, as a stream that fails there would give. On
// several threads, a failed look for a cut that another reader made first
// (of the same bytes, for the part on the other side) stands for nothing:
// the other's answer is used, and the log converts whole; and a failed look
// at bytes that a part begun behind them has read ends the input at that
// part's start, the first cut behind the failed read.
TEST(Parts, FailedReadAnywhereIsAReadError) {
    for (const Moving& m : moving_files()) {
        for (std::size_t at = 0; at <= m.reads; ++at) {
            Streams streams = changed_at(m, at);
            streams.change.fail = EIO;
            const Outcome parts = run(m.log, {}, streams);
            if (parts.changed_read_ends.empty()) {  // past the last read: no failure
                ASSERT_EQ(parts.status, 0);
                ASSERT_TRUE(same_bytes(parts.out, convert(m.log)));
                continue;
            }
            ASSERT_EQ(parts.changed_read_ends.size(), 1u);
            if (parts.status == 0 && m.workers > 1) {
                ASSERT_TRUE(same_bytes(parts.out, convert(m.log))) << "read " << at;
                continue;
            }
            ASSERT_EQ(parts.status, 1) << "a failed read at " << parts.changed_read_ends[0] << " went unreported";
            ASSERT_EQ(parts.err, "TALVERN: read error: " + std::string(std::strerror(EIO)) + "\r\n");
            Streams failing;
            failing.read_error = EIO;
            const std::size_t failed = parts.changed_read_ends[0];
            const std::string expected = run(m.log.substr(0, failed), {}, failing).out;
            if (m.workers > 1 && parts.out != expected) {
                StringFile memory{&m.log};
                std::vector<std::uint8_t> block(talvern::kPartReadBytes);
                const talvern::Cut next = talvern::first_cut_from(file_source(memory), static_cast<long long>(failed),
                                                                  block.data(), block.size());
                ASSERT_TRUE(next.found) << "read " << at;
                const std::string to_next = run(m.log.substr(0, static_cast<std::size_t>(next.at)), {}, failing).out;
                ASSERT_TRUE(same_bytes(parts.out, to_next)) << "read " << at << ", " << m.workers << " workers";
                continue;
            }
            ASSERT_TRUE(same_bytes(parts.out, expected)) << "read " << at << ", " << m.workers << " workers";
        }
    }
}

// A failed write ends the run there, whoever writes the parts, also where
// the output is slow (the workers wait for buffers, holding pieces handed
// over): the output is what the sink took, the one diagnostic names the
// write error, and nothing is written after it.
TEST(Parts, FailedWriteEndsTheRun) {
    std::string log;
    while (log.size() < 300000) {
        log += kFpcHeading + kHeader + kSecond;
        for (int k = 0; k < 40; ++k) log += "body line " + std::to_string(k) + "\r\n";
    }
    const std::string whole = convert(log);
    struct Output {
        unsigned pause_us;  // before each write
        bool writer_thread;
    };
    for (const Output o : {Output{0, false}, Output{0, true}, Output{300, false}, Output{300, true}}) {
        for (const int workers : {1, 3}) {
            for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{5000}, whole.size() / 2,
                                            whole.size() - 1}) {
                Streams streams;
                streams.part_bytes = 4096;
                streams.part_workers = workers;
                streams.writer_thread = o.writer_thread;
                streams.write_limit = limit;
                streams.write_pause_us = o.pause_us;
                const Outcome r = run(log, {}, streams);
                const std::string at = std::to_string(limit) + " bytes, " + std::to_string(workers) + " workers" +
                                       (o.writer_thread ? ", writer thread" : "") + ", pause " +
                                       std::to_string(o.pause_us);
                ASSERT_GT(r.file_reads, 0u) << at;
                ASSERT_EQ(r.status, 1) << at;
                ASSERT_EQ(r.err, "TALVERN: write error: No space left on device\r\n") << at;
                ASSERT_TRUE(same_bytes(r.out, whole.substr(0, limit))) << at;
                ASSERT_EQ(r.writes_after_failure, 0) << at;
            }
        }
    }
}

namespace {

using namespace talvern;
using namespace talvern_test;

// The paths that no schedule is sure to reach, forced: the conversion in
// parts called directly, with a look at its pool after every step.
struct Direct {
    std::string log;
    std::string out;
    int read_error = 0;
    int write_error = 0;
    int writes_after_failure = 0;
    // The first write waits until the pool shows pieces of later parts in
    // hand (or, with `finished_part`, a later part finished), then fails
    // with this errno (or 0: goes through).
    int first_write_fails = 0;
    bool finished_part = false;
    long long frames = -1;  // the messages framed, as the conversion counted them
    bool pieces_seen = false;
    bool first_written = false;
    // How long the first write waits for the pieces at most: a guard against
    // a hang, not a measure (they come at once unless the schedule hides them).
    std::chrono::milliseconds pieces_guard{30000};
    std::mutex lock;
    std::condition_variable seen;
    std::set<long long> parts_of[kMaxPartWorkers];  // the parts each worker started
};

long read_log_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    const std::string& log = static_cast<Direct*>(context)->log;
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t got = at >= log.size() ? 0 : std::min(n, log.size() - at);
    std::memcpy(into, log.data() + at, got);
    return static_cast<long>(got);
}

long write_direct(void* context, const std::uint8_t* bytes, std::size_t n) {
    Direct& d = *static_cast<Direct*>(context);
    std::unique_lock<std::mutex> hold(d.lock);
    if (d.write_error) {
        ++d.writes_after_failure;
        return -EIO;
    }
    if (!d.first_written) {
        d.first_written = true;
        d.seen.wait_for(hold, d.pieces_guard, [&] { return d.pieces_seen; });
        if (d.first_write_fails) {
            d.write_error = d.first_write_fails;
            return -d.write_error;
        }
    }
    d.out.append(reinterpret_cast<const char*>(bytes), n);
    return 0;
}

// With the pool's lock held: pieces of two later parts wait, and every
// other worker sleeps.
void watch_pool(void* context, const PartPool& pool) {
    Direct& d = *static_cast<Direct*>(context);
    std::lock_guard<std::mutex> hold(d.lock);
    int later = 0;
    int finished = 0;
    for (const OutputSlot& slot : pool.slots) {
        later += slot.part > pool.turn && slot.count > 0;
        finished += slot.part > pool.turn && slot.finished;
    }
    bool others_asleep = true;
    for (int k = 1; k < pool.worker_count; ++k) {
        others_asleep = others_asleep && pool.workers[k].waits != WorkerWait::none;
        if (pool.workers[k].part >= 0) d.parts_of[k].insert(pool.workers[k].part);
    }
    if (pool.workers[0].part >= 0) d.parts_of[0].insert(pool.workers[0].part);
    if ((d.finished_part ? finished >= 1 : later >= 2 && others_asleep) && !d.pieces_seen) {
        d.pieces_seen = true;
        d.seen.notify_all();
    }
}

PartWorker direct_storage[kMaxPartWorkers];
PartsRun direct_run;
OutputThread direct_output_thread;

void convert_directly(Direct& d, std::size_t part_bytes, bool writer_thread,
                      bool (*read_wait_meter)(SysWaitMeter&, SysThreadTimes&) = sys_read_wait_meter) {
    const Settings settings;
    InParts parts{FileSource{read_log_at, &d, 0, static_cast<long long>(d.log.size())}, part_bytes, direct_storage,
                  kMaxPartWorkers, &direct_run, writer_thread ? &direct_output_thread : nullptr,
                  writer_thread ? part_workers_beside_writer(kMaxPartWorkers) : kMaxPartWorkers};
    parts.read_wait_meter = read_wait_meter;
    parts.watch = watch_pool;
    parts.watch_context = &d;
    static std::uint8_t block[64 * 1024];
    static std::uint8_t out_block[64 * 1024];
    LogReader reader = make_log_reader(ByteSource{nullptr, nullptr}, block, sizeof block);
    LogWriter writer = make_log_writer(ByteSink{write_direct, &d}, out_block, sizeof out_block);
    d.frames = convert_in_parts(settings, parts, reader, writer);
    d.read_error = reader.read_error;
    d.write_error = writer.write_error;
}

// The job ends (a failed write: cancelled; a Ctrl-Z in the first part:
// ended) while the workers hold pieces of later parts that will never go
// out: they go back to the pool, the workers that wait for buffers go on
// and leave, and nothing is written after the end.
TEST(Parts, StopWithPiecesInHand) {
    std::string log;
    while (log.size() < 200000) log += kFpcHeading + kHeader + kSecond + std::string(60, 'b') + "\r\n";
    std::string ended = log;
    ended.insert(kFpcHeading.size() + 40, "\x1a");
    struct Case {
        const std::string* log;
        int first_write_fails;
        bool writer_thread;
    };
    for (const Case c : {Case{&log, ENOSPC, false}, Case{&log, ENOSPC, true}, Case{&ended, 0, false},
                         Case{&ended, 0, true}}) {
        const std::string at = std::string(c.first_write_fails ? "failed write" : "Ctrl-Z") +
                               (c.writer_thread ? ", writer thread" : "");
        // Under an emulator on a loaded machine the first part may end
        // before the helpers hold pieces: that run forces nothing and is
        // made again (its outcome must be right all the same).
        bool pieces_seen = false;
        for (int run = 0; run < 10 && !pieces_seen; ++run) {
            Direct d;
            d.log = *c.log;
            d.first_write_fails = c.first_write_fails;
            d.pieces_guard = std::chrono::milliseconds(3000);
            // No helper leaves for a busy machine: every one must be
            // holding pieces and asleep for the stop to be forced.
            const auto no_reading = [](SysWaitMeter&, SysThreadTimes&) { return false; };
            convert_directly(d, 4096, c.writer_thread, no_reading);
            pieces_seen = d.pieces_seen;
            EXPECT_EQ(d.write_error, c.first_write_fails) << at;
            EXPECT_EQ(d.read_error, 0) << at;
            EXPECT_EQ(d.writes_after_failure, 0) << at;
            EXPECT_TRUE(same_bytes(d.out, c.first_write_fails ? "" : convert(*c.log))) << at;
        }
        EXPECT_TRUE(pieces_seen) << at << ": no run had pieces in hand at the stop";
    }
}

// A Ctrl-Z in the first part ends the log there: the messages of the
// later parts, converted while the first waits to go out, are not counted.
TEST(Parts, DroppedPartsFrameNothing) {
    std::string log = kFpcHeading + kHeader + kSecond + "first\r\n\x1a";
    while (log.size() < 60000) log += kFpcHeading + kHeader + kSecond + std::string(60, 'b') + "\r\n";
    const Outcome whole = run(log);
    ASSERT_EQ(whole.frames, 1);
    for (const bool writer_thread : {false, true}) {
        bool seen = false;
        for (int run = 0; run < 10 && !seen; ++run) {
            Direct d;
            d.log = log;
            d.finished_part = true;
            d.pieces_guard = std::chrono::milliseconds(3000);
            convert_directly(d, 4096, writer_thread, [](SysWaitMeter&, SysThreadTimes&) { return false; });
            seen = d.pieces_seen;
            EXPECT_TRUE(same_bytes(d.out, whole.out)) << writer_thread;
            EXPECT_EQ(d.frames, 1) << writer_thread;
        }
        EXPECT_TRUE(seen) << writer_thread << ": no later part finished before the first went out";
    }
}

// Every reading says the helper waited for a processor far longer than it
// ran: each helper leaves after its first look (kPartsBetweenLooks parts),
// and the calling thread converts the rest.
TEST(Parts, AHelperThatWaitsLeaves) {
    constexpr std::size_t kLook = 16;
    static std::atomic<long long> readings{0};
    const auto waited = [](SysWaitMeter&, SysThreadTimes& times) {
        const long long n = ++readings;
        times = SysThreadTimes{n * 1'000'000, n * 30'000'000};
        return true;
    };
    std::string log;
    while (log.size() < 600000) log += kFpcHeading + kHeader + kSecond + std::string(60, 'h') + "\r\n";
    for (const bool writer_thread : {false, true}) {
        // On a loaded machine a helper may start so late that the calling
        // thread converts the log before the helper's first look: then the
        // run shows nothing, and is made again (a few times at most).
        int left = 0;
        for (int run = 0; run < 20 && left == 0; ++run) {
            Direct d;
            d.log = log;
            d.first_written = true;  // no write waits
            convert_directly(d, 2048, writer_thread, waited);
            ASSERT_TRUE(same_bytes(d.out, convert(log)));
            std::size_t parts = 0;
            for (int k = 0; k < kMaxPartWorkers; ++k) parts += d.parts_of[k].size();
            for (int k = 1; k < kMaxPartWorkers; ++k) {
                ASSERT_LE(d.parts_of[k].size(), kLook) << "helper " << k << " stayed";
                left += d.parts_of[k].size() == kLook;
            }
            ASSERT_GT(parts, 8 * kLook);
        }
        EXPECT_GE(left, 1) << "no helper got as far as its first look in 20 runs";
    }
}

}  // namespace
