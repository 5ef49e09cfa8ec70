// The commands, their help and their usage errors.
#include "archive/commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "archive/add.h"
#include "archive/person_lines.h"
#include "archive/problem_lines.h"
#include "archive/export.h"
#include "archive/search.h"
#include "archive/store.h"
#include "archive/upkeep.h"
#include "base/tagged_words.h"
#include "run/options.h"
#include "site/site_writer.h"
#include "sys/drop.h"
#include "sys/environment.h"
#include "sys/files.h"
#include "sys/own_console.h"

#ifndef TALVERN_ARCHIVE_MANUAL_PLACE
#define TALVERN_ARCHIVE_MANUAL_PLACE "man talvern-archive"
#endif

namespace talvern {

namespace {

// The archive that logs dropped onto the program go to, beside the first.
const char kDropArchive[] = "talvern-archive";

const char kUsage[] =
    "usage: talvern-archive add [--force] [--no-site] [CONVERSION OPTIONS] ARCHIVE PATH...\n"
    "       talvern-archive site ARCHIVE\n"
    "       talvern-archive export ARCHIVE --mbox|--json\n"
    "       talvern-archive remove ARCHIVE LOG...\n"
    "       talvern-archive check ARCHIVE\n"
    "       talvern-archive search ARCHIVE [--forum=F] [--room=R] [--id=ID] [--since=DATE]\n"
    "                              [--until=DATE] [--json] WORDS...\n";

const char kHelp[] =
    "talvern-archive keeps every message of every log once, in a SQLite store\n"
    "(ARCHIVE/messages.sqlite), with every copy kept and the threads rebuilt\n"
    "from the comment numbers.\n"
    "\n"
    "  add ARCHIVE PATH...     add logs, tagged files (.tag) and folders; ARCHIVE is\n"
    "                          a folder, made on the first add. The filter's options\n"
    "                          (-W -T -F -K -D) may come before the paths; -D of a\n"
    "                          category a message's identity needs is refused;\n"
    "                          --force adds logs the filter would warn about.\n"
    "                          Each add writes ARCHIVE/site/ again (--no-site: not).\n"
    "  site ARCHIVE            write ARCHIVE/site/, the archive as web pages that\n"
    "                          open from the folder (index.html), from the store\n"
    "  export ARCHIVE --mbox   every message once as mbox, threaded for mail readers\n"
    "  export ARCHIVE --json   every message once as JSON Lines\n"
    "  remove ARCHIVE LOG...   take out what only those logs brought\n"
    "  check ARCHIVE           the store's integrity, and the logs gone or changed\n"
    "  search ARCHIVE WORDS... the messages that hold every word (full-width and\n"
    "                          half-width forms and case alike), as --list lines\n"
    "\n"
    "Each command takes --help. Exit status: 0 done, 1 problems named, 2 a usage\n"
    "error, 3 the archive could not be opened or written.\n"
    "The manual: " TALVERN_ARCHIVE_MANUAL_PLACE "\n";

struct CommandHelp {
    const char* name;
    const char* text;
};
const CommandHelp kCommandHelp[] = {
    {"add",
     "usage: talvern-archive add [--force] [--no-site] [CONVERSION OPTIONS] ARCHIVE PATH...\n"
     "Adds logs (converted in memory), tagged files and folders (their tagged files,\n"
     "and their logs without a tagged file of their output's name beside them), in\n"
     "one transaction. A log added before and not changed since is not read again.\n"
     "A log that looks like no log as the service wrote it (an archive not\n"
     "unpacked, UTF-8, UTF-16, EUC-JP, lines ended by CR alone) is named and left\n"
     "out; --force adds it as it is. Says each problem by its file, then one\n"
     "summary line. The filter's options are -W -T -F -K -D (see man talvern).\n"
     "Then writes ARCHIVE/site/ as talvern-archive site does; --no-site leaves it.\n"},
    {"site",
     "usage: talvern-archive site ARCHIVE\n"
     "Writes ARCHIVE/site/ from the store: the archive as web pages that open from\n"
     "the folder (double-click index.html) and need no network: the rooms, the\n"
     "threads, the writers by ID, the months, the logs, and a search in the page\n"
     "that finds what talvern-archive search finds. Only pages whose bytes change\n"
     "are written (each aside, then renamed); MANIFEST.sha256 lists every file.\n"},
    {"export",
     "usage: talvern-archive export ARCHIVE --mbox|--json\n"
     "Writes every message once to standard output: mbox as talvern-batch --mbox\n"
     "writes it, with In-Reply-To and References from the threads, or JSON Lines\n"
     "with talvern-batch --json's fields and message_id, parent, thread, versions\n"
     "and seen_in.\n"},
    {"remove",
     "usage: talvern-archive remove ARCHIVE LOG...\n"
     "Takes out what only the logs named brought (their names as they were added):\n"
     "messages no other log holds, their versions and where they were seen; then\n"
     "writes ARCHIVE/site/ again where the archive has one.\n"},
    {"search",
     "usage: talvern-archive search ARCHIVE [--forum=F] [--room=R] [--id=ID] [--since=DATE]\n"
     "                              [--until=DATE] [--json] WORDS...\n"
     "Finds the messages whose title, handle, ID or text holds every word, in any of\n"
     "their versions (each message shown with its shown version), in the archive's\n"
     "order: talvern-batch --list's lines, or with --json the export's JSON Lines.\n"
     "Words are split at blanks (also the full-width one); a word in double quotes\n"
     "keeps its blanks. Words and texts are compared folded: full-width and\n"
     "half-width forms, upper and lower case, and the marks code page 932 writes two\n"
     "ways (~ and the wave dash, - and the minus sign, the double bars, the dashes)\n"
     "alike; a word of any length is found exactly where it is. --forum, --room and\n"
     "--id keep to the values as the archive holds them; DATE is YYYY, YYYY-MM or\n"
     "YYYY-MM-DD, both ends in. Exit status 1 when none is found.\n"},
    {"check",
     "usage: talvern-archive check ARCHIVE\n"
     "Checks the store's integrity, and names each added log that is gone or changed\n"
     "since. Exit status 1 when anything is wrong.\n"},
};

int usage_error(const std::string& what) {
    say(error_lines(), {"talvern-archive: ", what.c_str(), " (see: talvern-archive --help)\n"});
    return 2;
}

// The status of a command whose answer went to standard output: a write
// that failed is named, and gives 1, as in the other two programs.
int answered(int status) {
    const LogWriter& out = output_lines();
    if (!write_failed(out)) return status;
    LogWriter& errors = error_lines();
    write_text(errors, "talvern-archive: ");
    write_failure(errors, "write error", out.write_error);
    say(errors, {"\n"});
    return 1;
}

bool asks_help(int count, char** arguments) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(arguments[i], "--help") == 0) return true;
    }
    return false;
}

int open_for(Store& store, const std::string& archive, bool create) {
    std::string error;
    const StoreOpen opened = open_store(store, archive, create, error);
    if (opened == StoreOpen::opened) return 0;
    close_store(store);
    say(error_lines(), {"talvern-archive: ", error.c_str(), "\n"});
    return 3;
}

// The categories a message's identity or thread needs.
bool disables_identity(const Settings& settings) {
    for (const char* category : {kForumCategory, kRoomCategory, kNumberCategory, kTitleCategory, kIdCategory,
                                 kDateCategory, kTimeCategory, kCommentCategory}) {
        if (is_category_disabled(settings, category)) return true;
    }
    return false;
}

// Writes the site again; says how many files changed. Answers the status.
int site_for(Store& store, const std::string& archive) {
    SiteTotals totals;
    std::string error;
    if (!write_site(store.db, archive, totals, error)) {
        say(error_lines(), {"talvern-archive: ", error.c_str(), "\n"});
        return 3;
    }
    say(error_lines(), {"site: ", std::to_string(totals.written).c_str(), totals.written == 1 ? " file" : " files",
                        " written, ", std::to_string(totals.unchanged).c_str(), " unchanged, ",
                        std::to_string(totals.removed).c_str(), " removed\n"});
    return 0;
}

int run_site(int count, char** arguments) {
    if (count != 1 || arguments[0][0] == '-') return usage_error("site takes one archive");
    Store store;
    if (const int failed = open_for(store, arguments[0], false)) return failed;
    const int status = site_for(store, arguments[0]);
    close_store(store);
    return status;
}

// Adds `paths` to `archive` (made where it is not), then writes its site
// unless `site` is false. Answers the exit status.
int add_to(const std::string& archive, const std::vector<std::string>& paths, const Settings& settings, bool force,
           bool site) {
    Store store;
    if (const int failed = open_for(store, archive, true)) return failed;
    AddTotals totals;
    const bool ok = add_inputs(store, paths, settings, force, totals);
    if (!ok) {
        close_store(store);
        return 3;
    }
    say(error_lines(), {add_summary(totals).c_str()});
    // The add is in the store whatever the site does: a site not written
    // is a problem named (status 1), not an archive left unwritten.
    const bool site_failed = site && site_for(store, archive) != 0;
    close_store(store);
    return totals.inputs_failed || totals.broken || site_failed ? 1 : 0;
}

int run_add(int count, char** arguments, TextForm form) {
    // The options first (before ARCHIVE or between it and the paths), then
    // the paths.
    Settings settings;
    std::vector<char*> options;
    std::vector<std::string> rest;
    bool paths_begun = false;
    bool force = false, site = true;
    for (int i = 0; i < count; ++i) {
        if (!paths_begun && std::strcmp(arguments[i], "--force") == 0) {
            force = true;
            continue;
        }
        if (!paths_begun && std::strcmp(arguments[i], "--no-site") == 0) {
            site = false;
            continue;
        }
        const bool option = arguments[i][0] == '-' && arguments[i][1] != '\0';
        if (option && !paths_begun) {
            options.push_back(arguments[i]);
            continue;
        }
        if (rest.size() == 1) paths_begun = true;
        rest.emplace_back(arguments[i]);
    }
    if (rest.size() < 2) return usage_error("add needs an archive and at least one log, tagged file or folder");
    char bad = 0;
    OptionFindings findings;
    const CommandLine line{static_cast<int>(options.size()), options.data(), form};
    if (parse_options(settings, line, bad, &findings) != OptionsOutcome::convert || findings.unknown_option >= 0) {
        return usage_error("add takes the filter's options -W -T -F -K -D only, before the paths");
    }
    if (disables_identity(settings)) {
        return usage_error("add: -D of the forum, room, number, title, ID, date, time or comment is refused: "
                           "a message is known by them");
    }
    const std::vector<std::string> paths(rest.begin() + 1, rest.end());
    return add_to(rest[0], paths, settings, force, site);
}

// Logs and folders dropped onto the program: added to an archive folder
// beside the first of them, its site opened in the browser, the window
// kept until a key is pressed.
int run_drop(int count, char** arguments) {
    Settings settings;
    const std::string archive = sys_beside(arguments[0], kDropArchive);
    int status = 3;
    if (archive.empty()) {
        say(error_lines(), {"talvern-archive: no folder holds ", arguments[0], "\n"});
    } else {
        say(error_lines(), {"archive: ", archive.c_str(), "\n"});
        const std::vector<std::string> paths(arguments, arguments + count);
        status = add_to(archive, paths, settings, false, true);
        // A site written whole, even by an add with problems named, opens.
        PathFacts page{};
        const std::string index = archive + "/site/index.html";
        if (status <= 1 && sys_path_facts(index.c_str(), page) == 0 && page.kind == PathKind::file &&
            !sys_open_in_browser(index, sys_environment("TALVERN_BROWSER"))) {
            say(error_lines(), {"talvern-archive: the browser could not be started: open ", index.c_str(), "\n"});
        }
    }
    say(error_lines(), {"press a key to close this window\n"});
    sys_wait_for_key();
    return status;
}

int run_export(int count, char** arguments) {
    std::string archive;
    int form = -1;
    for (int i = 0; i < count; ++i) {
        const std::string a = arguments[i];
        if (a == "--mbox" || a == "--json") {
            if (form >= 0) return usage_error("export takes one of --mbox and --json");
            form = a == "--mbox" ? 0 : 1;
        } else if (a[0] == '-') {
            return usage_error("export: unknown option " + a + " (--mbox or --json)");
        } else if (archive.empty()) {
            archive = a;
        } else {
            return usage_error("export takes one archive");
        }
    }
    if (archive.empty() || form < 0) return usage_error("export needs an archive and --mbox or --json");
    Store store;
    if (const int failed = open_for(store, archive, false)) return failed;
    const bool ok = export_messages(store, form == 0 ? ExportForm::mbox : ExportForm::json, output_lines());
    close_store(store);
    if (!ok) {
        say(error_lines(), {"talvern-archive: the export could not be written whole\n"});
        return 1;
    }
    return 0;
}

int run_remove(int count, char** arguments) {
    if (count < 2) return usage_error("remove needs an archive and at least one log");
    Store store;
    if (const int failed = open_for(store, arguments[0], false)) return failed;
    const std::vector<std::string> logs(arguments + 1, arguments + count);
    RemoveTotals totals;
    const bool ok = remove_logs(store, logs, totals);
    if (!ok) {
        close_store(store);
        return 1;
    }
    say(error_lines(), {std::to_string(totals.logs).c_str(), totals.logs == 1 ? " log" : " logs", " removed: ",
                        std::to_string(totals.messages).c_str(), totals.messages == 1 ? " message" : " messages",
                        " and ", std::to_string(totals.versions).c_str(), totals.versions == 1 ? " version" : " versions",
                        " no other log holds\n"});
    // A site the archive has follows it (one never written stays unwritten).
    PathFacts site{};
    const bool has_site = sys_path_facts((std::string(arguments[0]) + "/site").c_str(), site) == 0 && site.kind != PathKind::missing;
    const bool site_failed = has_site && site_for(store, arguments[0]) != 0;
    close_store(store);
    return site_failed ? 1 : 0;
}

int run_check(int count, char** arguments) {
    if (count != 1) return usage_error("check takes one archive");
    Store store;
    if (const int failed = open_for(store, arguments[0], false)) return failed;
    const bool sound = check_archive(store);
    close_store(store);
    if (sound) say(output_lines(), {arguments[0], ": ok\n"});
    return answered(sound ? 0 : 1);
}

}  // namespace

int run_archive(int count, char** arguments, TextForm form, bool console_is_own) {
    // The names in problem lines are shown in the user's character set.
    set_problem_form(form);
    if (count == 0) return usage_error("a command is needed: add, site, export, remove, check or search");
    const std::string command = arguments[0];
    if (command == "--help" || command == "-h") {
        say(output_lines(), {kHelp, "\n", kUsage});
        return answered(0);
    }
    if (command == "--version") {
        say(output_lines(), {"talvern-archive v", TALVERN_VERSION, "\n"});
        return answered(0);
    }
    for (const CommandHelp& help : kCommandHelp) {
        if (command == help.name && asks_help(count - 1, arguments + 1)) {
            say(output_lines(), {help.text});
            return answered(0);
        }
    }
    if (command == "add") return run_add(count - 1, arguments + 1, form);
    if (command == "export") return run_export(count - 1, arguments + 1);
    if (command == "remove") return run_remove(count - 1, arguments + 1);
    if (command == "check") return run_check(count - 1, arguments + 1);
    if (command == "site") return run_site(count - 1, arguments + 1);
    if (command == "search") return run_search(count - 1, arguments + 1);
    if (console_is_own && command[0] != '-') return run_drop(count, arguments);
    return usage_error("unknown command " + command + " (add, site, export, remove, check or search)");
}

}  // namespace talvern
