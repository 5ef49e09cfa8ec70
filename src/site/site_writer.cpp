// The site written again from the store: every page made, those whose
// bytes are already there left alone, the manifest and index.html last.
// The store keeps each message's page (site_pages) and the pages
// messages moved off (site_moves), so an address once given leads on.
#include "site/site_writer.h"

#include "site/model.h"
#include "site/pages.h"
#include "site/rows.h"
#include "site/search_data.h"
#include "site/site_files.h"

namespace talvern {
namespace {

const char kAddresses[] =
    "CREATE TABLE IF NOT EXISTS site_pages(message_id TEXT PRIMARY KEY, page TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS site_moves(page TEXT NOT NULL, message_id TEXT NOT NULL, PRIMARY KEY(page, message_id)) WITHOUT ROWID;";

// The pages messages moved off, kept in the store with this write's pages.
bool keep_addresses(sqlite3* db, const SiteModel& model, SiteMoves& moves) {
    if (!run_site_sql(db, kAddresses)) return false;
    std::map<std::string, long long> by_id;
    for (std::size_t k = 0; k < model.messages.size(); ++k) by_id[model.messages[k].message_id] = static_cast<long long>(k);
    // Each message's page as the last write gave it: where it changed, the
    // old page is one it moved off; only the rows that change are written.
    {
        Rows old(db, "SELECT message_id, page FROM site_pages");
        std::map<std::string, std::string> given;
        while (old.next()) given.emplace(old.text(0), old.text(1));
        if (old.failed) return false;
        Rows moved(db, "INSERT OR IGNORE INTO site_moves(page, message_id) VALUES(?1, ?2)");
        Rows put(db, "INSERT OR REPLACE INTO site_pages(message_id, page) VALUES(?1, ?2)");
        Rows gone(db, "DELETE FROM site_pages WHERE message_id = ?1");
        for (const SiteMessage& m : model.messages) {
            const auto g = given.find(m.message_id);
            if (g != given.end() && g->second == m.page) continue;
            if (g != given.end()) {
                moved.bind(1, g->second).bind(2, m.message_id);
                moved.next();
            }
            put.bind(1, m.message_id).bind(2, m.page);
            put.next();
        }
        for (const auto& [id, page] : given) {
            if (by_id.count(id)) continue;
            gone.bind(1, id);
            gone.next();
        }
        if (moved.failed || put.failed || gone.failed) return false;
    }
    // A message back on a page it left, or gone from the archive, moved off nothing.
    if (!run_site_sql(db, "DELETE FROM site_moves WHERE message_id NOT IN (SELECT message_id FROM site_pages) OR "
                          "page = (SELECT page FROM site_pages p WHERE p.message_id = site_moves.message_id)"))
        return false;
    Rows s(db, "SELECT page, message_id FROM site_moves ORDER BY page, message_id");
    while (s.next()) {
        const auto m = by_id.find(s.text(1));
        if (m != by_id.end()) moves[s.text(0)].insert(m->second);
    }
    return !s.failed;
}

const char kFileRecords[] =
    "CREATE TABLE IF NOT EXISTS site_files(name TEXT PRIMARY KEY, size INTEGER NOT NULL, quick1 INTEGER NOT NULL, "
    "quick2 INTEGER NOT NULL, sum TEXT NOT NULL, inputs1 INTEGER NOT NULL, inputs2 INTEGER NOT NULL) WITHOUT ROWID;";

// What each file held when the last write left it.
bool read_file_records(sqlite3* db, SiteFiles& files) {
    if (!run_site_sql(db, kFileRecords)) return false;
    Rows s(db, "SELECT name, size, quick1, quick2, sum, inputs1, inputs2 FROM site_files");
    while (s.next()) {
        SiteFileRecord& r = files.known[s.text(0)];
        r.size = static_cast<unsigned long long>(s.integer(1));
        r.quick[0] = static_cast<unsigned long long>(s.integer(2));
        r.quick[1] = static_cast<unsigned long long>(s.integer(3));
        r.sum = s.text(4);
        r.inputs[0] = static_cast<unsigned long long>(s.integer(5));
        r.inputs[1] = static_cast<unsigned long long>(s.integer(6));
    }
    return !s.failed;
}

// The records this write changed, and none for a file it no longer makes.
bool keep_file_records(sqlite3* db, const SiteFiles& files) {
    Rows put(db, "INSERT OR REPLACE INTO site_files(name, size, quick1, quick2, sum, inputs1, inputs2) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const auto& [name, r] : files.made_now) {
        put.bind(1, name).bind(2, static_cast<long long>(r.size)).bind(3, static_cast<long long>(r.quick[0]));
        put.bind(4, static_cast<long long>(r.quick[1])).bind(5, r.sum).bind(6, static_cast<long long>(r.inputs[0]));
        put.bind(7, static_cast<long long>(r.inputs[1]));
        put.next();
    }
    Rows gone(db, "DELETE FROM site_files WHERE name = ?1");
    for (const auto& [name, r] : files.known) {
        if (files.sums.count(name)) continue;
        gone.bind(1, name);
        gone.next();
    }
    return !put.failed && !gone.failed;
}

}  // namespace

bool write_site(sqlite3* db, const std::string& archive, SiteTotals& totals, std::string& error) {
    SiteModel model;
    SiteMoves moves;
    // One state of the store from the first page to the last.
    if (!run_site_sql(db, "BEGIN IMMEDIATE")) {
        error = archive + "/messages.sqlite: the store cannot be read for the site";
        return false;
    }
    if (!read_site_model(db, model) || !keep_addresses(db, model, moves)) {
        run_site_sql(db, "ROLLBACK");
        error = archive + "/messages.sqlite: the store cannot be read for the site";
        return false;
    }
    SiteFiles files;
    bool ok = read_file_records(db, files) && start_site_files(files, archive + "/site");
    if (ok) {
        put_site_file(files, "site.css", kSiteStyle);
        put_site_file(files, "s/fold.js", fold_script());
        put_site_file(files, "s/search.js", kSearchScript);
        put_site_file(files, "search.html", search_page());
        write_forum_pages(files, model);
        write_room_pages(files, model);
        ok = write_thread_pages(files, model, db, moves);
        write_moved_pages(files, model, moves);
        write_writer_pages(files, model);
        write_month_pages(files, model);
        ok = write_logs_page(files, db) && ok;
        ok = write_search_data(files, model, db) && ok;
        ok = finish_site_files(files, index_page(model)) && ok;
        ok = ok && keep_file_records(db, files);
    }
    totals.written = files.written;
    totals.unchanged = files.unchanged;
    totals.removed = files.removed;
    if (!ok) {
        run_site_sql(db, "ROLLBACK");
        error = files.error.empty() ? archive + "/messages.sqlite: the store could not be read whole for the site" : files.error;
        return false;
    }
    if (!run_site_sql(db, "COMMIT")) {
        error = archive + "/messages.sqlite: the site's addresses could not be kept in the store";
        return false;
    }
    return true;
}

}  // namespace talvern
