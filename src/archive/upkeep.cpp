// remove and check.
#include "archive/upkeep.h"

#include <set>
#include <string>

#include "archive/archive_index.h"
#include "archive/inputs.h"
#include "archive/person_lines.h"
#include "archive/threads.h"

namespace talvern {

bool remove_logs(Store& store, const std::vector<std::string>& logs, RemoveTotals& totals) {
    if (!begin_writing(store)) return false;
    std::set<long long> ids;
    bool all_known = true;
    for (const std::string& path : logs) {
        Statement s(store, "SELECT id FROM logs WHERE path=?1");
        s.bind(1, path);
        if (s.step()) {
            ids.insert(s.integer(0));
        } else {
            say(error_lines(), {"talvern-archive: ", path.c_str(), ": no log of that name was added (see: sqlite3 ",
                                store.path.c_str(), " 'SELECT path FROM logs')\n"});
            all_known = false;
        }
        s.done();
    }
    if (!all_known) {
        run_sql(store, "ROLLBACK");
        return false;
    }
    Statement drop_seen(store, "DELETE FROM sightings WHERE log=?1");
    Statement drop_log(store, "DELETE FROM logs WHERE id=?1");
    for (const long long id : ids) {
        drop_seen.bind(1, id);
        drop_seen.done();
        drop_log.bind(1, id);
        drop_log.done();
    }
    totals.logs = static_cast<long long>(ids.size());
    {
        Statement count(store, "SELECT (SELECT count(*) FROM versions WHERE id NOT IN (SELECT version FROM sightings))");
        if (count.step()) totals.versions = count.integer(0);
        count.done();
    }
    unindex_unseen_versions(store);
    run_sql(store, "DELETE FROM versions WHERE id NOT IN (SELECT version FROM sightings)");
    {
        Statement count(store, "SELECT count(*) FROM messages WHERE id NOT IN (SELECT message FROM versions)");
        if (count.step()) totals.messages = count.integer(0);
        count.done();
    }
    // What answered a message that goes now answers its placeholder.
    run_sql(store, "UPDATE messages SET parent=NULL WHERE parent IN "
                   "(SELECT id FROM messages WHERE id NOT IN (SELECT message FROM versions))");
    run_sql(store, "DELETE FROM messages WHERE id NOT IN (SELECT message FROM versions)");
    rebuild_threads(store);
    choose_shown(store, nullptr);
    return commit_writing(store, "nothing removed");
}

bool check_archive(Store& store) {
    bool sound = true;
    {
        Statement s(store, "PRAGMA integrity_check");
        while (s.step()) {
            const std::string line = s.text(0);
            if (line != "ok") {
                say(output_lines(), {store.path.c_str(), ": ", line.c_str(), "\n"});
                sound = false;
            }
        }
    }
    {
        Statement s(store, "PRAGMA foreign_key_check");
        while (s.step()) {
            say(output_lines(), {store.path.c_str(), ": a row of ", s.text(0).c_str(), " refers to a row of ",
                                 s.text(2).c_str(), " that is not there\n"});
            sound = false;
        }
    }
    {
        Statement s(store, "SELECT count(*) FROM messages WHERE shown IS NULL OR shown NOT IN "
                           "(SELECT id FROM versions WHERE message=messages.id)");
        if (s.step() && s.integer(0) > 0) {
            say(output_lines(), {store.path.c_str(), ": ", std::to_string(s.integer(0)).c_str(), " messages without a version shown\n"});
            sound = false;
        }
        s.done();
    }
    Statement logs(store, "SELECT path, size, modified FROM logs ORDER BY id");
    while (logs.step()) {
        const std::string path = logs.text(0);
        long long size = 0, modified = 0;
        bool is_folder = false;
        if (!file_facts(path.c_str(), size, modified, is_folder) || is_folder) {
            say(output_lines(), {path.c_str(), ": gone since it was added\n"});
            sound = false;
        } else if (size != logs.integer(1) || modified != logs.integer(2)) {
            say(output_lines(), {path.c_str(), ": changed since it was added (add it again)\n"});
            sound = false;
        }
    }
    return sound && !store_failed(store);
}

}  // namespace talvern
