// The hints' words.
#include "cli/hints.h"

#include <cstring>

#include "cli/help.h"

namespace talvern {

namespace {

// Writes a text of the user's, a control byte (a line feed, say) as "?",
// so that the hint stays one line.
void write_typed(LogWriter& errors, const char* text) {
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p; ++p) write_byte(errors, *p < 0x20 || *p == 0x7F ? '?' : *p);
}

void hint(LogWriter& errors, const char* const* parts) {
    write_text(errors, "TALVERN: ");
    for (; *parts; ++parts) write_typed(errors, *parts);
    write_byte(errors, '\n');
}

// A file name as a shell and cmd.exe both read it back: in double quotes
// when it holds a blank or a byte either of them treats specially (a "~"
// that a shell expands, a "," or "=" that cmd.exe splits at).
void write_name(LogWriter& errors, const char* name) {
    bool plain = *name != 0;
    for (const char* p = name; *p && plain; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        plain = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("_./\\:+@-", c) != nullptr;
    }
    if (!plain) write_byte(errors, '"');
    write_typed(errors, name);
    if (!plain) write_byte(errors, '"');
}

void hint_file_name(LogWriter& errors, const char* name) {
    write_text(errors, "TALVERN: file names are not read, and ");
    write_name(errors, name);
    write_text(errors, " is ignored: the log comes on standard input, as in talvern < ");
    write_name(errors, name);
    write_text(errors, " > TAGGED\n");
}

void hint_value_apart(LogWriter& errors, const char* option, const char* value) {
    const char* parts[] = {option, " ", value, ": the value goes right behind the letter, as in ", option, value,
                           nullptr};
    hint(errors, parts);
}

void hint_unknown_category(LogWriter& errors, TextForm form) {
    write_text(errors, "TALVERN: a -D text that is no category word leaves nothing out; the words are");
    write_category_words(errors, form);
    write_byte(errors, '\n');
}

struct Archive {
    InputSign sign;
    const char* name;
    const char* unpacking;
};

constexpr Archive kArchives[] = {
    {InputSign::zip, "a zip archive", "unzip -p LOG.zip | talvern > TAGGED"},
    {InputSign::gzip, "gzip-compressed", "gzip -dc < LOG.gz | talvern > TAGGED"},
    {InputSign::bzip2, "bzip2-compressed", "bzip2 -dc < LOG.bz2 | talvern > TAGGED"},
    {InputSign::xz, "xz-compressed", "xz -dc < LOG.xz | talvern > TAGGED"},
    {InputSign::zstd, "zstd-compressed", "zstd -dc < LOG.zst | talvern > TAGGED"},
    {InputSign::seven_zip, "a 7z archive", "7z x -so LOG.7z | talvern > TAGGED"},
};

}  // namespace

void write_command_line_hints(LogWriter& errors, const CommandLine& line, const OptionFindings& findings,
                              const Terminals& terminals) {
    char* const* argument = line.arguments;
    if (findings.file_name >= 0) hint_file_name(errors, argument[findings.file_name]);
    if (findings.value_apart >= 0)
        hint_value_apart(errors, argument[findings.value_apart], argument[findings.value_apart + 1]);
    if (findings.ignored_width >= 0) {
        const char* parts[] = {argument[findings.ignored_width],
                               " is ignored: -W takes a number from 1 to 32767 right behind the letter, as in -W72",
                               nullptr};
        hint(errors, parts);
    }
    if (findings.unknown_category >= 0) hint_unknown_category(errors, line.form);
    if (findings.full_list >= 0) {
        const char letter[] = {'-', static_cast<char>(argument[findings.full_list][1] & ~0x20), 0};
        const char* parts[] = {letter, " past the 28th is ignored: the list holds 28 texts", nullptr};
        hint(errors, parts);
    }
    if (findings.unknown_option >= 0) {
        const char* parts[] = {argument[findings.unknown_option],
                               " is ignored: the options are -V, -H, -W, -T, -F, -K and -D, each with its value "
                               "in the same argument (-W72), and --help and --version",
                               nullptr};
        hint(errors, parts);
    }
    if (findings.bytes_text >= 0) {
        const char letter[] = {'-', static_cast<char>(argument[findings.bytes_text][1] & ~0x20), 0};
        const char* parts[] = {"the text of ", letter,
                               " is UTF-8, but the locale does not say UTF-8, so its bytes go into the file as "
                               "they are: run with LANG=C.UTF-8 to have it in Shift-JIS",
                               nullptr};
        hint(errors, parts);
    }
    if (terminals.input) {
        write_text(errors, "TALVERN: the log is read from the terminal: give it as talvern < LOG > TAGGED, "
                           "or end the typing with Ctrl-D (on Windows Ctrl-Z and Enter)\n");
    }
    if (terminals.output) {
        write_text(errors, "TALVERN: the tagged file is Shift-JIS and goes to the terminal: put it into a file "
                           "with >, as in talvern < LOG > TAGGED\n");
    }
    flush_writer(errors);
}

void write_input_hint(LogWriter& errors, InputSign sign) {
    if (sign == InputSign::none) return;
    if (sign == InputSign::utf8) {
        write_text(errors, "TALVERN: the log looks like UTF-8, in which no message is found: turn it into "
                           "Shift-JIS on the way in and back on the way out: iconv -f UTF-8 -t CP932 < LOG "
                           "| talvern | iconv -c -f CP932 -t UTF-8\n");
    }
    for (const Archive& a : kArchives) {
        if (a.sign != sign) continue;
        const char* parts[] = {"the log is ", a.name, ": unpack it into the program, as in ", a.unpacking, nullptr};
        hint(errors, parts);
    }
    flush_writer(errors);
}

}  // namespace talvern
