#include "support/file_run.h"

#include <cstdio>
#include <mutex>

#include "io/std_streams.h"
#include "support/harness.h"
#include "support/program_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvern_test {

#ifndef _WIN32

namespace {

// The file and the program's own ways of reading it, with a change made
// before one of the reads.
struct Watched {
    talvern::StandardInput* input;
    talvern::ByteSource source;
    talvern::FileSource file;
    FileRun how;
    std::string path;
    std::string log;
    int fd;  // the test's own, for the changes
    std::size_t reads = 0;
    bool restore_next = false;
    bool done = true;
    bool made = false;
    std::mutex lock;
};

// The modification time a second further on for each change, past any
// file system's grain (0: back to the start's, as a coarse grain may leave it).
void move_time(Watched& w, long seconds) {
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(w.input->start.modified_seconds + seconds),
         seconds ? 0 : w.input->start.modified_nanoseconds}};
    futimens(w.fd, times);
}

void change(Watched& w) {
    const FileRun& how = w.how;
    switch (how.change) {
        case Change::none: return;
        case Change::append: {
            const std::string more(how.length, 'a');
            w.done = pwrite(w.fd, more.data(), more.size(), static_cast<off_t>(w.log.size())) ==
                     static_cast<ssize_t>(more.size());
            break;
        }
        case Change::cut:
        case Change::cut_restore:
        case Change::cut_restore_unseen:
            w.done = ftruncate(w.fd, static_cast<off_t>(how.offset)) == 0;
            w.restore_next = how.change != Change::cut;
            if (how.change == Change::cut_restore_unseen) return;
            break;
        case Change::overwrite:
        case Change::overwrite_unseen: {
            std::string other = w.log.substr(how.offset, how.length);
            for (char& c : other) c = c == 'x' ? 'y' : 'x';
            w.done = pwrite(w.fd, other.data(), other.size(), static_cast<off_t>(how.offset)) ==
                     static_cast<ssize_t>(other.size());
            if (how.change == Change::overwrite_unseen) {
                move_time(w, 0);
                return;
            }
            break;
        }
        case Change::punch_hole:
#ifdef FALLOC_FL_PUNCH_HOLE
            w.done = fallocate(w.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(how.offset),
                               static_cast<off_t>(how.length)) == 0;
#else
            w.done = false;
#endif
            break;
        case Change::chmod: w.done = fchmod(w.fd, 0600) == 0; return;
        case Change::hard_link:
            w.done = link(w.path.c_str(), (w.path + "_link").c_str()) == 0;
            return;
    }
    move_time(w, 1);
}

// A cut file made whole again, before the next read or the run's last look.
void restore(Watched& w) {
    if (!w.restore_next) return;
    w.restore_next = false;
    const std::string tail = w.log.substr(w.how.offset);
    pwrite(w.fd, tail.data(), tail.size(), static_cast<off_t>(w.how.offset));
    move_time(w, w.how.change == Change::cut_restore_unseen ? 0 : 2);
}

void before_read(Watched& w) {
    std::lock_guard<std::mutex> hold(w.lock);
    restore(w);
    if (w.reads++ == w.how.at_read) {
        w.made = true;
        change(w);
    }
}

talvern::InputVerdict watched_verdict(void* context) {
    Watched& w = *static_cast<Watched*>(context);
    restore(w);
    const talvern::InputCheck check = talvern::input_check(w.input);
    return check.verdict(check.context);
}

long watched_read(void* context, std::uint8_t* into, std::size_t capacity) {
    Watched& w = *static_cast<Watched*>(context);
    before_read(w);
    return w.source.read(w.source.context, into, capacity);
}

long watched_read_at(void* context, std::uint8_t* into, std::size_t n, long long offset) {
    Watched& w = *static_cast<Watched*>(context);
    before_read(w);
    return w.file.read_at(w.file.context, into, n, offset);
}

}  // namespace

FileOutcome run_on_file(const std::string& log, const std::vector<std::string>& args, const FileRun& how) {
    static talvern::StandardInput input;  // the program's own record: one run at a time
    Watched w;
    w.how = how;
    w.log = log;
    w.path = own_temp_path("moving_log");
    write_file(w.path, log);
    const int in = open(w.path.c_str(), O_RDONLY);
    w.fd = open(w.path.c_str(), O_RDWR);
    talvern::set_standard_input(input, in);
    w.input = &input;
    w.source = talvern::input_source(&input);
    talvern::input_file(&input, w.file);
    const talvern::FileSource watched_file{watched_read_at, &w, w.file.start, w.file.end};
    Streams streams;
    streams.input_block = 4096;  // many reads of a small log
    streams.part_bytes = how.part_bytes;
    streams.part_workers = how.workers;
    streams.writer_thread = how.writer_thread;
    streams.write_limit = how.write_limit;
    const Outcome outcome =
        run_with(args, streams, talvern::ByteSource{watched_read, &w}, &watched_file, talvern::InputCheck{watched_verdict, &w});
    close(in);
    close(w.fd);
    std::remove(w.path.c_str());
    std::remove((w.path + "_link").c_str());
    return FileOutcome{outcome.out, outcome.err, outcome.status, w.reads, w.done, w.made};
}

#else

FileOutcome run_on_file(const std::string&, const std::vector<std::string>&, const FileRun&) {
    return FileOutcome{"", "", -1, 0, false, false};
}

#endif

}  // namespace talvern_test
