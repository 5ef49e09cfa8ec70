// An add: each copy to its message (found by its identity, or joined to
// the one message of its number, ID, date, time and title where it was
// read with no forum heading), its text to a version, its place to a
// sighting; then the joins, the threads and the shown versions.
#include "archive/add.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <set>

#include "archive/archive_index.h"
#include "archive/copy.h"
#include "archive/inputs.h"
#include "archive/person_lines.h"
#include "archive/problem_lines.h"
#include "archive/threads.h"
#include "run/hints.h"
#include "sys/console.h"

namespace talvern {

namespace {

// What an add keeps from one input to the next (add_inputs' own).
struct AddRun {
    Store* store;
    const Settings* settings;
    bool force;
    AddTotals* totals;
    InputReading* reading;
    std::set<long long> fresh;  // messages new in the archive
    std::set<long long> touched;
    TaggedMessage read_back;    // a version's frame, read back to compare
};

// One input being added.
struct Adding {
    AddRun* run;
    long long log;
    const char* path;
};

long long last_id(Store& store) {
    Statement& s = prepared(store, "SELECT last_insert_rowid()");
    const long long id = s.step() ? s.integer(0) : -1;
    s.done();
    return id;
}

// The values of a message as the store's columns have them; null where
// the copy has none.
void bind_value(Statement& s, int at, const TagValue& v, int keyword) {
    if (v.present) {
        s.bind(at, value_utf8(v, keyword));
    } else {
        s.bind_null(at);
    }
}

long long insert_message(Store& store, const TaggedMessage& m) {
    Statement& s = prepared(store,
                "INSERT INTO messages(identity, message_id, forum, room, number, number_value, user_id, date, time, "
                "title, comment) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    s.bind_blob(1, identity_of(m)).bind(2, message_id_text(identity_key(m)));
    bind_value(s, 3, m.keywords[kForum], kForum);
    bind_value(s, 4, m.keywords[kRoom], kRoom);
    bind_value(s, 5, m.keywords[kNumber], kNumber);
    const long long number = number_value(m.keywords[kNumber]);
    if (number >= 0) s.bind(6, number); else s.bind_null(6);
    bind_value(s, 7, m.keywords[kId], kId);
    bind_value(s, 8, m.keywords[kDate], kDate);
    bind_value(s, 9, m.keywords[kTime], kTime);
    bind_value(s, 10, m.keywords[kTitle], kTitle);
    const long long comment = number_value(m.keywords[kComment]);
    if (comment >= 0) s.bind(11, comment); else s.bind_null(11);
    s.done();
    return last_id(store);
}

// The message of a copy read with no forum heading: the one message of a
// known room with its number, ID, date, time and title, if there is just
// one; else -1.
long long joined_message(Store& store, const std::string& number, const std::string& id, const std::string& date,
                         const std::string& time, const std::string& title, bool has_date, bool has_time) {
    Statement& s = prepared(store,
                "SELECT id FROM messages WHERE forum IS NOT NULL AND number IS ?1 AND user_id IS ?2 "
                "AND date IS ?3 AND time IS ?4 AND title IS ?5 LIMIT 2");
    s.bind(1, number).bind(2, id);
    if (has_date) s.bind(3, date); else s.bind_null(3);
    if (has_time) s.bind(4, time); else s.bind_null(4);
    s.bind(5, title);
    long long found = -1;
    int count = 0;
    while (s.step()) {
        found = s.integer(0);
        ++count;
    }
    return count == 1 ? found : -1;
}

// The version of `message` whose compared text is `compared`, or -1.
long long version_with(Store& store, TaggedMessage& read_back, long long message, const std::string& compared) {
    Statement& s = prepared(store, "SELECT id, frame FROM versions WHERE message=?1 ORDER BY id");
    s.bind(1, message);
    std::string text;
    long long found = -1;
    while (s.step()) {
        if (found < 0 && frame_message(s.text(1), read_back, text) && compared_text(text) == compared) found = s.integer(0);
    }
    return found;
}

long long insert_version(Store& store, long long message, const MessageCopy& copy, const std::string& compared) {
    const TaggedMessage& m = copy.message;
    unsigned replaced = 0;
    const std::string text = text_utf8(copy.text, replaced);
    Statement& s = prepared(store,
                "INSERT INTO versions(message, title, handle, text, lines, replaced, frame) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, message);
    const TagValue& title = m.title.present ? m.title : m.keywords[kTitle];
    bind_value(s, 2, title, kTitle);
    bind_value(s, 3, m.keywords[kHandle], kHandle);
    s.bind(4, text).bind(5, line_count(compared));
    // U+FFFD of the text and the values shown, as --json counts them.
    unsigned in_values = 0;
    for (const int k : {kTitle, kHandle}) {
        const TagValue& v = k == kTitle ? title : m.keywords[k];
        if (!v.present) continue;
        unsigned r = 0;
        text_utf8(std::string(reinterpret_cast<const char*>(v.bytes), v.length), r);
        in_values += r;
    }
    s.bind(6, static_cast<long long>(replaced) + in_values).bind_blob(7, frame_of(copy));
    s.done();
    return last_id(store);
}

void take_copy(void* context, const MessageCopy& copy) {
    Adding& a = *static_cast<Adding*>(context);
    AddRun& run = *a.run;
    Store& store = *run.store;
    AddTotals& totals = *run.totals;
    const TaggedMessage& m = copy.message;
    ++totals.seen;
    long long message = -1;
    if (!room_known(m)) {
        message = joined_message(store, value_utf8(m.keywords[kNumber], kNumber), value_utf8(m.keywords[kId], kId),
                                 value_utf8(m.keywords[kDate], kDate), value_utf8(m.keywords[kTime], kTime),
                                 value_utf8(m.keywords[kTitle], kTitle), m.keywords[kDate].present,
                                 m.keywords[kTime].present);
    }
    if (message < 0) {
        Statement& find = prepared(store, "SELECT id FROM messages WHERE identity=?1");
        find.bind_blob(1, identity_of(m));
        if (find.step()) message = find.integer(0);
        find.done();
    }
    const bool is_new = message < 0;
    if (is_new) {
        message = insert_message(store, m);
        ++totals.added;
        run.fresh.insert(message);
    } else {
        ++totals.already;
    }
    const std::string compared = compared_text(copy.text);
    long long version = is_new ? -1 : version_with(store, run.read_back, message, compared);
    if (version < 0) {
        version = insert_version(store, message, copy, compared);
        if (!is_new) ++totals.versions;
        run.touched.insert(message);
    }
    Statement& seen = prepared(store, "INSERT OR IGNORE INTO sightings(version, log, line) VALUES(?1, ?2, ?3)");
    seen.bind(1, version).bind(2, a.log).bind(3, copy.line);
    seen.done();
}

void broken_frame(void* context, BrokenFrame how, long long line) {
    Adding& a = *static_cast<Adding*>(context);
    ++a.run->totals->broken;
    const char* what = how == BrokenFrame::tag_line_in_text ? "a tag line inside a message's text"
                       : how == BrokenFrame::not_closed     ? "a frame not closed by \"#E\""
                       : how == BrokenFrame::tag_line_outside ? "a tag line outside any frame"
                                                             : "\"#S\" inside a frame that is not closed";
    LogWriter& out = begin_problem(a.path, line);
    write_text(out, what);
    write_text(out, ": its message is not added");
    end_problem();
}

// Moves what messages read with no forum heading hold to the one message
// of a known room they now match.
void join_unknown_rooms(AddRun& run) {
    Store& store = *run.store;
    struct Unknown {
        long long id;
        std::string number, user_id, date, time, title;
        bool has_date, has_time;
    };
    std::vector<Unknown> list;
    {
        Statement s(store,
                    "SELECT id, number, user_id, date, time, title FROM messages WHERE forum IS NULL");
        while (s.step()) {
            list.push_back(Unknown{s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), !s.is_null(3),
                                   !s.is_null(4)});
        }
    }
    for (const Unknown& u : list) {
        const long long into = joined_message(store, u.number, u.user_id, u.date, u.time, u.title, u.has_date, u.has_time);
        if (into < 0) continue;
        std::vector<std::pair<long long, std::string>> versions;
        {
            Statement s(store, "SELECT id, frame FROM versions WHERE message=?1 ORDER BY id");
            s.bind(1, u.id);
            while (s.step()) versions.emplace_back(s.integer(0), s.text(1));
        }
        for (const auto& v : versions) {
            std::string text;
            if (!frame_message(v.second, run.read_back, text)) continue;
            const long long same = version_with(store, run.read_back, into, compared_text(text));
            if (same < 0) {
                Statement move(store, "UPDATE versions SET message=?2 WHERE id=?1");
                move.bind(1, v.first).bind(2, into);
                move.done();
                continue;
            }
            Statement seen(store, "INSERT OR IGNORE INTO sightings(version, log, line) "
                                  "SELECT ?2, log, line FROM sightings WHERE version=?1");
            seen.bind(1, v.first).bind(2, same);
            seen.done();
            Statement drop_seen(store, "DELETE FROM sightings WHERE version=?1");
            drop_seen.bind(1, v.first);
            drop_seen.done();
            unindex_version(store, v.first);
            Statement drop(store, "DELETE FROM versions WHERE id=?1");
            drop.bind(1, v.first);
            drop.done();
        }
        Statement drop(store, "DELETE FROM messages WHERE id=?1");
        drop.bind(1, u.id);
        drop.done();
        run.touched.erase(u.id);
        run.touched.insert(into);
        run.fresh.erase(u.id);
    }
}

// The time of the add, as "yyyy-mm-ddThh:mm:ssZ".
std::string now_text() {
    const long long t = static_cast<long long>(std::time(nullptr));
    long long days = t / 86400, seconds = t % 86400;
    // The civil date of a day count from 1970 (H. Hinnant's algorithm).
    days += 719468;
    const long long era = days / 146097, doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", y, m, d, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

// The one line about an input that failed to be read whole; none where
// the store failed (the add says that).
void say_not_read(const char* path, const InputRead& read) {
    if (!read.read_error && !read.write_error && read.change.change == InputChange::none) return;
    LogWriter& out = begin_problem(path);
    if (read.read_error || read.write_error) {
        write_text(out, read.not_opened ? "cannot be read" : read.read_error ? "read error" : "write error");
        write_error_words(read.read_error ? read.read_error : read.write_error);
        write_text(out, "; nothing of it added");
    } else {
        write_change_words(out, read.change);
        write_text(out, "; nothing of it added (add it again)");
    }
    end_problem();
}

bool add_one(AddRun& run, const std::string& path, bool tagged) {
    Store& store = *run.store;
    AddTotals& totals = *run.totals;
    long long size = 0, modified = 0;
    bool is_folder = false;
    if (!file_facts(path.c_str(), size, modified, is_folder) || is_folder) {
        write_text(begin_problem(path.c_str()), "not a file that can be read; nothing of it added");
        end_problem();
        ++totals.inputs_failed;
        return false;
    }
    long long log = -1;
    {
        Statement known(store, "SELECT id, size, modified FROM logs WHERE path=?1");
        known.bind(1, path);
        if (known.step()) {
            log = known.integer(0);
            if (known.integer(1) == size && known.integer(2) == modified) {
                known.done();
                ++totals.logs_known;
                return true;
            }
        }
        known.done();
    }
    if (!tagged && !run.force) {
        const InputSign sign = first_block_sign(*run.reading, path.c_str());
        const InputHintText hint = input_hint_text(sign, sys_commands());
        if (sign != InputSign::none && hint.what) {
            LogWriter& out = begin_problem(path.c_str());
            write_text(out, hint.what);
            write_text(out, "; not added (--force adds it as it is)");
            end_problem();
            ++totals.inputs_failed;
            return false;
        }
    }
    run_sql(store, "SAVEPOINT one_input");
    if (log < 0) {
        Statement s(store, "INSERT INTO logs(path, tagged, size, modified, digest, messages, added) "
                           "VALUES(?1, ?2, 0, 0, '', 0, '')");
        s.bind(1, path).bind(2, tagged ? 1 : 0);
        s.done();
        log = last_id(store);
    } else {
        // Read again: where its messages are seen now is read anew.
        Statement s(store, "DELETE FROM sightings WHERE log=?1");
        s.bind(1, log);
        s.done();
    }
    AddTotals before = totals;
    Adding adding{&run, log, path.c_str()};
    const InputRead read =
        read_copies(*run.reading, path.c_str(), tagged, *run.settings, CopyEvents{&adding, take_copy, broken_frame});
    if (read.read_error || read.write_error || read.change.change != InputChange::none || store_failed(store)) {
        say_not_read(path.c_str(), read);
        run_sql(store, "ROLLBACK TO one_input");
        run_sql(store, "RELEASE one_input");
        const long long broken = totals.broken;
        totals = before;
        totals.broken = broken;
        ++totals.inputs_failed;
        return false;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(read.digest));
    Statement s(store, "UPDATE logs SET size=?2, modified=?3, digest=?4, messages=?5, added=?6, tagged=?7 WHERE id=?1");
    s.bind(1, log).bind(2, read.size).bind(3, read.modified).bind(4, std::string(digest));
    s.bind(5, totals.seen - before.seen).bind(6, now_text()).bind(7, tagged ? 1 : 0);
    s.done();
    run_sql(store, "RELEASE one_input");
    ++totals.logs_read;
    return true;
}

void add_walked(void* context, const char* path, bool tagged) { add_one(*static_cast<AddRun*>(context), path, tagged); }

void walk_problem(void* context, const char* path, bool failed, const char* what, long error) {
    write_text(begin_problem(path), what);
    write_error_words(static_cast<int>(-error));
    end_problem();
    if (failed) ++static_cast<AddRun*>(context)->totals->inputs_failed;
}

}  // namespace

bool add_inputs(Store& store, const std::vector<std::string>& paths, const Settings& settings, bool force,
                AddTotals& totals) {
    // Large (a frame read back, an input's block and reader, the
    // conversion's buffers): made once for the add.
    std::unique_ptr<AddRun> run(new (std::nothrow) AddRun{&store, &settings, force, &totals, new_input_reading(), {}, {}, {}});
    if (!run || !run->reading) {
        if (run) delete_input_reading(run->reading);
        say(error_lines(), {"talvern-archive: ", store.path.c_str(), ": out of memory; nothing added\n"});
        return false;
    }
    if (!begin_writing(store)) {
        delete_input_reading(run->reading);
        return false;
    }
    defer_archive_index(store);
    walk_inputs(paths, InputVisitor{run.get(), add_walked, walk_problem});
    delete_input_reading(run->reading);
    run->reading = nullptr;
    join_unknown_rooms(*run);
    thread_new_messages(store, run->fresh);
    choose_shown(store, &run->touched);
    if (!index_deferred_versions(store)) store.failed = true;
    {
        Statement threads(store, "SELECT (SELECT count(*) FROM messages INDEXED BY messages_thread_first "
                                 "WHERE parent IS NULL AND parent_placeholder IS NULL)"
                                 " + (SELECT count(*) FROM placeholders), (SELECT count(*) FROM placeholders)");
        if (threads.step()) {
            totals.threads = threads.integer(0);
            totals.placeholders = threads.integer(1);
        }
        threads.done();
    }
    return commit_writing(store, "nothing added");
}

std::string add_summary(const AddTotals& t) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "%lld log%s read (%lld already known), %lld message%s seen: %lld new, %lld already in, %lld new "
                  "version%s; %lld thread%s, %lld placeholder%s\n",
                  t.logs_read, t.logs_read == 1 ? "" : "s", t.logs_known, t.seen, t.seen == 1 ? "" : "s", t.added,
                  t.already, t.versions, t.versions == 1 ? "" : "s", t.threads, t.threads == 1 ? "" : "s",
                  t.placeholders, t.placeholders == 1 ? "" : "s");
    return line;
}

}  // namespace talvern
