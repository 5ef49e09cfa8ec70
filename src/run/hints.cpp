// The hints' words.
#include "run/hints.h"

#include <cstring>

#include "base/ascii.h"
#include "base/byte_classes.h"
#include "io/shown_text.h"
#include "run/options.h"
#include "sys/console.h"

namespace talvern {

const char kFilterOpening[] = "TALVERN: ";

namespace {

// Writes a text of the user's shown safely: a control byte (a line feed,
// say) as "?", so that the hint stays one line and drives no terminal.
void write_typed(LogWriter& errors, const char* text, TextForm form) { write_shown_name(errors, text, form); }

// The filter's lines begin with its name; talvern-batch's with its own.
void hint(LogWriter& errors, const char* opening, const char* const* parts, TextForm form) {
    write_text(errors, opening);
    for (; *parts; ++parts) write_typed(errors, *parts, form);
    write_byte(errors, '\n');
}

// A file name as a shell and cmd.exe both read it back: in double quotes
// when it holds a blank or a byte either of them treats specially (a "~"
// that a shell expands, a "," or "=" that cmd.exe splits at).
void write_name(LogWriter& errors, const char* name, TextForm form) {
    bool plain = *name != 0;
    for (const char* p = name; *p && plain; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        plain = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("_./\\:+@-", c) != nullptr;
    }
    if (!plain) write_byte(errors, '"');
    write_typed(errors, name, form);
    if (!plain) write_byte(errors, '"');
}

void hint_file_name(LogWriter& errors, const char* opening, const char* name, TextForm form) {
    write_text(errors, opening);
    write_text(errors, "file names are not read, and ");
    write_name(errors, name, form);
    write_text(errors, " is ignored: the log comes on standard input, as in talvern < ");
    write_name(errors, name, form);
    write_text(errors, " > TAGGED, or talvern-batch ");
    write_name(errors, name, form);
    write_text(errors, " converts files and folders by their names\n");
}

// The form that works: the value behind the letter, and for -W a width
// that is one (what was typed may be none).
void hint_value_apart(LogWriter& errors, const char* opening, const char* option, const char* value, TextForm form) {
    const bool width = ascii_upper(option[1]) == 'W';
    const char* parts[] = {option, " ", value, ": the value goes right behind the letter, as in ", width ? "-W72" : option,
                           width ? "" : value, nullptr};
    hint(errors, opening, parts, form);
}

// The -D text as typed: Shift-JIS from here on (to_shift_jis), shown in the
// user's character set a character at a time.
void hint_unknown_category(LogWriter& errors, const char* opening, const char* argument, TextForm form) {
    const char letter[] = {argument[0], argument[1], 0};
    write_text(errors, opening);
    write_typed(errors, letter, form);
    const char* text = argument + 2;
    char character[3] = {};
    char shown[3 * 2 + 1];
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
        character[0] = static_cast<char>(*p++);
        character[1] = is_lead_byte(static_cast<std::uint8_t>(character[0])) && *p ? static_cast<char>(*p++) : 0;
        user_text_of_shift_jis(character, form, shown);
        write_typed(errors, shown, form);
    }
    write_text(errors, " is no category word; the words are");
    write_category_words(errors, form);
    write_byte(errors, '\n');
}

struct InputHint {
    InputSign sign;
    const char* what;
    const char* posix_fix;
    const char* windows_fix;  // null: the same
};

// On Windows: Notepad saves a text again in Shift-JIS ("ANSI" there), and
// PowerShell 5, which every Windows has, reads and writes any code page
// (28591 passes every byte as it is).
constexpr const char* kNotepadFix =
    "open it in Notepad, \"Save as\" with the encoding ANSI (Shift-JIS on a Japanese Windows), and convert that file";

constexpr InputHint kInputHints[] = {
    {InputSign::utf8, "the log looks like UTF-8, in which the messages found are wrong",
     "turn it into Shift-JIS on the way in and back on the way out: iconv -f UTF-8 -t CP932 < LOG | talvern | "
     "iconv -c -f CP932 -t UTF-8",
     kNotepadFix},
    {InputSign::utf16, "the log is UTF-16 (Notepad's \"Unicode\"), in which no message is found",
     "turn it into Shift-JIS on the way in: iconv -f UTF-16 -t CP932 < LOG | talvern > TAGGED", kNotepadFix},
    {InputSign::utf16_le, "the log looks like UTF-16 (Notepad's \"Unicode\"), in which no message is found",
     "turn it into Shift-JIS on the way in: iconv -f UTF-16LE -t CP932 < LOG | talvern > TAGGED", kNotepadFix},
    {InputSign::utf16_be, "the log looks like UTF-16 big-endian, in which no message is found",
     "turn it into Shift-JIS on the way in: iconv -f UTF-16BE -t CP932 < LOG | talvern > TAGGED", kNotepadFix},
    {InputSign::euc_jp, "the log looks like EUC-JP, in which the messages found are wrong",
     "turn it into Shift-JIS on the way in: iconv -f EUC-JP -t CP932 < LOG | talvern > TAGGED",
     "turn it into Shift-JIS first: powershell -c \"[IO.File]::WriteAllText('LOG.SJIS', [IO.File]::ReadAllText("
     "'LOG.TXT', [Text.Encoding]::GetEncoding(51932)), [Text.Encoding]::GetEncoding(932))\", then talvern < "
     "LOG.SJIS > LOG.TAG"},
    {InputSign::cr_only, "the log's lines end in CR alone, so that it is one line and no message",
     "turn the CRs into line feeds on the way in: tr '\\r' '\\n' < LOG | talvern > TAGGED",
     "turn the CRs into line feeds first: powershell -c \"$e = [Text.Encoding]::GetEncoding(28591); "
     "[IO.File]::WriteAllText('LOG.LF', [IO.File]::ReadAllText('LOG.TXT', $e).Replace([char]13, [char]10), $e)\", "
     "then talvern < LOG.LF > LOG.TAG"},
    // Windows 10 and later have tar, which reads zip archives too.
    {InputSign::zip, "the log is a zip archive", "unpack it into the program, as in unzip -p LOG.zip | talvern > TAGGED",
     "unpack it into the program, as in tar -xOf LOG.zip | talvern > LOG.TAG"},
    // PowerShell has gzip's inflater; Windows has no command for the others.
    {InputSign::gzip, "the log is gzip-compressed", "unpack it into the program, as in gzip -dc < LOG.gz | talvern > TAGGED",
     "unpack it first: powershell -c \"$i = [IO.File]::OpenRead('LOG.gz'); $o = [IO.File]::Create('LOG.TXT'); "
     "(New-Object IO.Compression.GZipStream($i, [IO.Compression.CompressionMode]::Decompress)).CopyTo($o); "
     "$o.Close()\", then talvern < LOG.TXT > LOG.TAG"},
    {InputSign::bzip2, "the log is bzip2-compressed",
     "unpack it into the program, as in bzip2 -dc < LOG.bz2 | talvern > TAGGED",
     "unpack it with a program that reads .bz2 files, then talvern < LOG.TXT > LOG.TAG"},
    {InputSign::xz, "the log is xz-compressed", "unpack it into the program, as in xz -dc < LOG.xz | talvern > TAGGED",
     "unpack it with a program that reads .xz files, then talvern < LOG.TXT > LOG.TAG"},
    {InputSign::zstd, "the log is zstd-compressed",
     "unpack it into the program, as in zstd -dc < LOG.zst | talvern > TAGGED",
     "unpack it with a program that reads .zst files, then talvern < LOG.TXT > LOG.TAG"},
    {InputSign::seven_zip, "the log is a 7z archive", "unpack it into the program, as in 7z x -so LOG.7z | talvern > TAGGED",
     "unpack it with a program that reads .7z archives, then talvern < LOG.TXT > LOG.TAG"},
    {InputSign::tar, "the log is a tar archive", "unpack it into the program, as in tar -xOf LOG.tar | talvern > TAGGED",
     "unpack it into the program, as in tar -xOf LOG.tar | talvern > LOG.TAG"},
    // Debian's lhasa unpacks every method; Windows has no command for LHA.
    {InputSign::lha, "the log is an LHA archive (.LZH)",
     "unpack it with lha x LOG.LZH (Debian's lhasa) and convert the files it gives, as in talvern-batch FOLDER",
     "unpack it with a program that reads .LZH archives and convert the files it gives, as in talvern-batch FOLDER"},
    {InputSign::binary, "the file is a program or other binary file, not a log",
     "give the capture log itself, the text file the terminal program saved", nullptr},
};

}  // namespace

void write_command_line_hints(LogWriter& errors, const CommandLine& line, const OptionFindings& findings,
                              const Terminals& terminals, const char* opening) {
    char* const* argument = line.arguments;
    const TextForm form = line.form;
    if (findings.file_name >= 0) hint_file_name(errors, opening, argument[findings.file_name], form);
    if (findings.value_apart >= 0)
        hint_value_apart(errors, opening, argument[findings.value_apart], argument[findings.value_apart + 1], form);
    if (findings.ignored_width >= 0) {
        const char* parts[] = {argument[findings.ignored_width],
                               " is ignored: -W takes a number from 1 to 32767 right behind the letter, as in -W72",
                               nullptr};
        hint(errors, opening, parts, form);
    }
    if (findings.unknown_category >= 0)
        hint_unknown_category(errors, opening, argument[findings.unknown_category], line.form);
    if (findings.full_list >= 0) {
        const char letter[] = {'-', ascii_upper(argument[findings.full_list][1]), 0};
        const char* parts[] = {letter, " past the 28th is ignored: the list holds 28 texts", nullptr};
        hint(errors, opening, parts, form);
    }
    if (findings.unknown_option >= 0) {
        const char* parts[] = {argument[findings.unknown_option], " is ignored: the options are -V, -H, ",
                               kConversionLetterList.text,
                               ", each with its value in the same argument (-W72), and --help and --version", nullptr};
        hint(errors, opening, parts, form);
    }
    if (findings.help_asked >= 0) {
        const char* parts[] = {argument[findings.help_asked], " is ignored: talvern --help tells how the command is typed",
                               nullptr};
        hint(errors, opening, parts, form);
    }
    if (findings.bytes_text >= 0) {
        const char letter[] = {'-', ascii_upper(argument[findings.bytes_text][1]), 0};
        const char* parts[] = {"the text of ", letter,
                               " is UTF-8, but the locale does not say UTF-8, so its bytes go into the file as "
                               "they are: run with LANG=C.UTF-8 to have it in Shift-JIS",
                               nullptr};
        hint(errors, opening, parts, form);
    }
    if (terminals.input) {
        write_text(errors, opening);
        write_text(errors, "the log is read from the terminal: give it as talvern < LOG > TAGGED, "
                           "or end the typing with Ctrl-D (on Windows Ctrl-Z and Enter)\n");
    }
    flush_writer(errors);
}

void write_output_terminal_hint(LogWriter& errors, const Terminals& terminals) {
    if (!terminals.output) return;
    write_text(errors, "TALVERN: the tagged file is Shift-JIS and goes to the terminal: put it into a file "
                       "with >, as in talvern < LOG > TAGGED\n");
    flush_writer(errors);
}

InputHintText input_hint_text(InputSign sign, SysCommands commands) {
    for (const InputHint& h : kInputHints) {
        if (h.sign == sign) return {h.what, commands == SysCommands::windows && h.windows_fix ? h.windows_fix : h.posix_fix};
    }
    return {};
}

const char* tagged_utf8_hint(SysCommands commands) {
    return commands == SysCommands::windows
               ? "the tagged file looks like UTF-8, in which the messages read are wrong: open it in Notepad, "
                 "\"Save as\" with the encoding ANSI (Shift-JIS on a Japanese Windows), and read that file"
               : "the tagged file looks like UTF-8, in which the messages read are wrong: turn it back into "
                 "Shift-JIS, as in iconv -f UTF-8 -t CP932 < FILE.TAG > SJIS.TAG, and read that file";
}

bool write_input_hint_text(LogWriter& errors, InputSign sign, const char* opening) {
    const InputHintText text = input_hint_text(sign, sys_commands());
    if (!text.what) return false;
    const char* parts[] = {text.what, ": ", text.fix, nullptr};
    write_text(errors, opening);
    // The program's own words.
    for (const char* const* part = parts; *part; ++part) write_typed(errors, *part, TextForm::bytes);
    return true;
}

void write_input_hint(LogWriter& errors, InputSign sign) {
    if (!write_input_hint_text(errors, sign, kFilterOpening)) return;
    write_byte(errors, '\n');
    flush_writer(errors);
}

void write_change_words(LogWriter& errors, const InputVerdict& verdict) {
    if (verdict.change == InputChange::none) return;
    write_text(errors, "changed while it was read: ");
    if (verdict.change == InputChange::rewritten) {
        write_text(errors, "rewritten");
        return;
    }
    write_text(errors, "cut to ");
    write_number(errors, verdict.size);
    write_text(errors, " bytes");
}

}  // namespace talvern
