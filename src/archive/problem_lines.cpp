// The lines about an add's inputs, written through the person's stream.
#include "archive/problem_lines.h"

#include <cstring>

#include "io/shown_text.h"
#include "io/std_streams.h"

namespace talvern {

namespace {

struct ProblemLines {
    PersonStream stream = person_stream(2);
    std::uint8_t block[4096];
    LogWriter writer = make_log_writer(person_sink(&stream), block, sizeof block);
    TextForm form = TextForm::bytes;
};

ProblemLines& lines() {
    static ProblemLines own;
    return own;
}

}  // namespace

void set_problem_form(TextForm form) { lines().form = form; }

LogWriter& begin_problem(const char* path, long long line) {
    ProblemLines& p = lines();
    write_shown_name(p.writer, path, p.form);
    if (line >= 0) {
        write_byte(p.writer, ':');
        write_number(p.writer, line);
    }
    write_text(p.writer, ": ");
    return p.writer;
}

void write_error_words(int error) {
    if (!error) return;
    write_text(lines().writer, ": ");
    write_text(lines().writer, std::strerror(error));
}

void end_problem() {
    write_raw(lines().writer, "\n", 1);  // as the add's other lines end
    flush_writer(lines().writer);
}

}  // namespace talvern
