// The archive as the pages see it: every message once with its thread and
// its address, read from the store in the archive's order.
#pragma once

#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace talvern {

struct SiteMessage {
    long long id;
    std::string key;  // the Message-ID's 16 hex digits
    std::string message_id;
    std::string forum, room, number, user_id, date, time, title, handle;
    bool has_user_id;
    long long parent;       // a message's index, or -1
    long long placeholder;  // a placeholder's index where the parent is one, or -1
    long long thread;       // its thread's index
    int depth;              // under the thread's first
    std::string page;       // its thread page, under the site's root
    std::vector<long long> replies;  // messages' indexes, in order
    std::string stamp;  // what its thread page shows of the store beyond these: its versions, the shown one, its sightings
};

struct SitePlaceholder {
    std::string key;
    std::string number;
    std::vector<long long> replies;
};

struct SiteThread {
    long long root_message;      // or -1
    long long root_placeholder;  // or -1
    std::string key;
    std::vector<long long> order;  // the messages, each under what it answers
    std::string first_date, last_date;
    int pages;
    long long room;  // its room's index
};

struct SiteRoom {
    std::string forum, room;
    bool forum_known, room_known;
    std::string key;
    std::vector<long long> threads;  // in the room's order
    long long messages = 0;
    std::string first_date, last_date;
};

// The rooms of one forum, with their totals.
struct SiteForum {
    std::string forum;
    bool forum_known;
    std::string key;
    std::vector<long long> rooms;  // in the archive's order
    long long messages = 0, threads = 0;
    std::string first_date, last_date;
};

struct SiteModel {
    std::vector<SiteMessage> messages;  // the archive's order
    std::vector<SitePlaceholder> placeholders;
    std::vector<SiteThread> threads;
    std::vector<SiteRoom> rooms;        // the archive's order
    std::vector<SiteForum> forums;      // in the order of their first room
};

inline constexpr std::size_t kThreadPageMessages = 500;
inline constexpr std::size_t kRoomPageThreads = 200;

// Reads the model; false where the store said no.
bool read_site_model(sqlite3* db, SiteModel& model);

// A thread's page `n` (from 0), under the site's root.
std::string thread_page(const std::string& key, int n);

}  // namespace talvern
