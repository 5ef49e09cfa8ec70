// The pages of the site, each a function of the model and the store alone.
#pragma once

#include <map>
#include <set>
#include <string>

#include "site/model.h"
#include "site/site_files.h"

struct sqlite3;

namespace talvern {

// Pages that once held messages now elsewhere: the page, and the messages'
// indexes that moved off it.
using SiteMoves = std::map<std::string, std::set<long long>>;

void write_room_pages(SiteFiles& files, const SiteModel& model);
bool write_thread_pages(SiteFiles& files, const SiteModel& model, sqlite3* db, const SiteMoves& moves);
void write_moved_pages(SiteFiles& files, const SiteModel& model, const SiteMoves& moves);
void write_writer_pages(SiteFiles& files, const SiteModel& model);
void write_month_pages(SiteFiles& files, const SiteModel& model);
bool write_logs_page(SiteFiles& files, sqlite3* db);
void write_forum_pages(SiteFiles& files, const SiteModel& model);
std::string index_page(const SiteModel& model);

// A room's name as shown, and its first page under the root.
std::string room_label(const SiteRoom& room);
std::string room_page(const SiteRoom& room, std::size_t n);
std::string writer_page(const std::string& user_id);
std::string writer_page(const std::string& user_id, std::size_t n);

}  // namespace talvern
