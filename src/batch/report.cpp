// The lines for the person.
#include "batch/report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/shown_text.h"
#include "io/std_streams.h"
#include "run/hints.h"

namespace talvern {

namespace {

constexpr char kOwnName[] = "talvern-batch: ";

}  // namespace

ByteSink say_sink(PersonStream* stream) { return person_sink(stream); }

void clear_progress(Reporter& reporter) {
    if (!reporter.progress_drawn) return;
    LogWriter& out = *reporter.errors;
    write_byte(out, '\r');
    for (std::size_t i = 0; i < reporter.progress_width; ++i) write_byte(out, ' ');
    write_byte(out, '\r');
    flush_writer(out);
    reporter.progress_drawn = false;
}

void begin_line(Reporter& reporter, const char* name) {
    clear_progress(reporter);
    write_shown_name(*reporter.errors, name, reporter.form);
    write_text(*reporter.errors, ": ");
}

void begin_own_line(Reporter& reporter) {
    clear_progress(reporter);
    write_text(*reporter.errors, kOwnName);
}

void end_line(Reporter& reporter) {
    write_byte(*reporter.errors, '\n');
    flush_writer(*reporter.errors);
}

void say_conversion_report(Reporter& reporter, const char* name, const ConversionReport& report, const char* suffix) {
    LogWriter& out = *reporter.errors;
    if (report.sign != InputSign::none) {
        begin_line(reporter, name);
        write_input_hint_text(out, report.sign, "");
        end_line(reporter);
    }
    const char* what = report.read_error ? "read error" : report.write_error ? "write error" : nullptr;
    if (!what && report.change.change == InputChange::none) return;
    begin_line(reporter, name);
    if (what) {
        write_failure(out, what, report.read_error ? report.read_error : report.write_error);
    } else {
        write_text(out, "the log ");
        write_change_words(out, report.change);
    }
    if (suffix) write_text(out, suffix);
    end_line(reporter);
}

void say_log_warning(Reporter& reporter, const char* name, const LogSigns& signs) {
    LogWriter& out = *reporter.errors;
    const LogWarning warning = warning_of(signs);
    if (warning == LogWarning::none) return;
    begin_line(reporter, name);
    switch (warning) {
    case LogWarning::sign:
        write_input_hint_text(out, signs.sign, "");
        break;
    case LogWarning::early_end:
        write_text(out, "a Ctrl-Z at byte ");
        write_number(out, signs.early.at);
        write_text(out, " ended the log: ");
        write_number(out, signs.early.after);
        write_text(out, signs.early.after == 1 ? " byte after it was not read" : " bytes after it were not read");
        break;
    case LogWarning::grown:
        write_text(out, "the log grew while it was read: its first ");
        write_number(out, signs.grown_from);
        write_text(out, " bytes, as it stood at the start, were converted");
        break;
    default:
        write_text(out, "no message was found in the log");
        break;
    }
    end_line(reporter);
}

void say_summary(Reporter& reporter, const Tally& tally) {
    LogWriter& out = *reporter.errors;
    begin_own_line(reporter);
    write_number(out, tally.logs);
    write_text(out, tally.logs == 1 ? " log, " : " logs, ");
    write_number(out, tally.bytes);
    write_text(out, " bytes: ");
    write_number(out, tally.converted);
    write_text(out, " converted, ");
    write_number(out, tally.kept);
    write_text(out, " kept, ");
    write_number(out, tally.messages);
    write_text(out, " messages framed, ");
    write_number(out, tally.warned);
    write_text(out, " with a warning, ");
    write_number(out, tally.failed);
    write_text(out, " failed, ");
    write_number(out, tally.passed_over);
    write_text(out, " passed over");
    end_line(reporter);
}

namespace {

// Bytes as a person reads them: "512 KB", "12.3 MB".
void write_amount(LogWriter& out, double bytes) {
    char text[32];
    if (bytes < 1e6) {
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1e3);
    } else if (bytes < 1e9) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    }
    write_text(out, text);
}

}  // namespace

void draw_progress(Reporter& reporter, long long done, long long logs, long long bytes_done, long long bytes,
                   long long elapsed_ns) {
    LogWriter& out = *reporter.errors;
    flush_writer(out);
    const std::size_t before = out.used;
    write_byte(out, '\r');
    write_text(out, kOwnName);
    write_number(out, done);
    write_text(out, " of ");
    write_number(out, logs);
    write_text(out, " logs, ");
    write_amount(out, static_cast<double>(bytes_done));
    write_text(out, " of ");
    write_amount(out, static_cast<double>(bytes));
    const double seconds = static_cast<double>(elapsed_ns) / 1e9;
    if (seconds > 0 && bytes_done > 0) {
        const double rate = static_cast<double>(bytes_done) / seconds;
        write_text(out, ", ");
        write_amount(out, rate);
        write_text(out, "/s, ");
        const long long left = std::llround(static_cast<double>(bytes - bytes_done) / rate);
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld left", left / 60, left % 60);
        write_text(out, text);
    }
    // Blanks over what a longer line before left standing.
    const std::size_t width = out.used - before - 1;
    for (std::size_t i = width; i < reporter.progress_width; ++i) write_byte(out, ' ');
    reporter.progress_width = width > reporter.progress_width ? width : reporter.progress_width;
    reporter.progress_drawn = true;
    flush_writer(out);
}

}  // namespace talvern
