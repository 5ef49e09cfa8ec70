// What talvern-batch says to the person: problem lines that begin with
// their log's name, the lines of --verbose, the progress line and the
// summary, all through one writer.
#pragma once

#include "run/option_text.h"
#include "io/log_writer.h"
#include "io/std_streams.h"
#include "run/conversion_call.h"
#include "run/log_signs.h"
#include "sys/threads.h"

namespace talvern {

// Answers the sink for text for a person on `stream`: the one place that
// decides how such text reaches a terminal or a console (on a Windows
// console as characters, whatever the code page).
ByteSink say_sink(PersonStream* stream);

struct Reporter {
    LogWriter* errors;     // over say_sink
    TextForm form;         // the character set of names and hints
    bool progress_drawn;   // a progress line stands on the terminal
    std::size_t progress_width;  // its length, to clear it
};

// A line about `name`: "NAME: " (the name as given, shown safely), then
// what the caller writes to `reporter.errors`, then end_line. A drawn
// progress line is cleared first.
void begin_line(Reporter& reporter, const char* name);
void end_line(Reporter& reporter);

// A line of the program's own: "talvern-batch: " in front.
void begin_own_line(Reporter& reporter);

// The lines of a conversion's report about the log `name`: the first
// block's sign, then the first failure (the read error where the input
// failed first), `suffix` (or null) at the end of that; nothing more for a
// whole conversion.
void say_conversion_report(Reporter& reporter, const char* name, const ConversionReport& report, const char* suffix);

// The line of a log's most specific warning (warning_of), or none: the
// first block's sign with its fix, a Ctrl-Z that ended it early, growth
// while it was read, no message.
void say_log_warning(Reporter& reporter, const char* name, const LogSigns& signs);

// Counts of the whole run, for the summary line.
struct Tally {
    long long logs = 0;
    long long bytes = 0;
    long long converted = 0;
    long long kept = 0;
    long long messages = 0;
    long long warned = 0;
    long long failed = 0;
    long long passed_over = 0;  // paths named and not converted: not files, links not followed
};

void say_summary(Reporter& reporter, const Tally& tally);

// Draws the progress line in place: logs done of all, bytes, rate, time
// left, after `elapsed_ns` of work.
void draw_progress(Reporter& reporter, long long done, long long logs, long long bytes_done, long long bytes,
                   long long elapsed_ns);
void clear_progress(Reporter& reporter);

}  // namespace talvern
