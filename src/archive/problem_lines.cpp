// The lines about an add's inputs, on the archive's standard error.
#include "archive/problem_lines.h"

#include "archive/person_lines.h"
#include "io/shown_text.h"

namespace talvern {

namespace {

// The form names are shown in.
TextForm& problem_form() {
    static TextForm form = TextForm::bytes;
    return form;
}

}  // namespace

void set_problem_form(TextForm form) { problem_form() = form; }

LogWriter& begin_problem(const char* path, long long line) {
    LogWriter& out = error_lines();
    write_shown_name(out, path, problem_form());
    if (line >= 0) {
        write_byte(out, ':');
        write_number(out, line);
    }
    write_text(out, ": ");
    return out;
}

void write_error_words(int error) { write_failure(error_lines(), "", error); }

void end_problem() {
    write_byte(error_lines(), '\n');
    flush_writer(error_lines());
}

}  // namespace talvern
