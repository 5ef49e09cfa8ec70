#include "site/model.h"

#include <algorithm>
#include <unordered_map>

#include "site/html.h"
#include "site/rows.h"

namespace talvern {
namespace {

// "<KEY@domain>" to KEY.
std::string key_of(const std::string& message_id) {
    const std::size_t at = message_id.find('@');
    return at != std::string::npos && at > 1 ? message_id.substr(1, at - 1) : hex64(fnv64(message_id));
}

void widen(std::string& first, std::string& last, const std::string& date) {
    if (date.empty()) return;
    if (first.empty() || date < first) first = date;
    if (last.empty() || date > last) last = date;
}

// The rooms by forum, in the order of each forum's first room.
void group_forums(SiteModel& model) {
    std::map<std::string, std::size_t> forum_of;
    for (std::size_t r = 0; r < model.rooms.size(); ++r) {
        const SiteRoom& room = model.rooms[r];
        const std::string forum_name = std::string(room.forum_known ? "1" : "0") + room.forum;
        auto f = forum_of.find(forum_name);
        if (f == forum_of.end()) {
            f = forum_of.emplace(forum_name, model.forums.size()).first;
            SiteForum forum;
            forum.forum = room.forum;
            forum.forum_known = room.forum_known;
            forum.key = hex64(fnv64(forum_name));
            model.forums.push_back(forum);
        }
        SiteForum& forum = model.forums[f->second];
        forum.rooms.push_back(static_cast<long long>(r));
        forum.messages += room.messages;
        forum.threads += static_cast<long long>(room.threads.size());
        widen(forum.first_date, forum.last_date, room.first_date);
        widen(forum.first_date, forum.last_date, room.last_date);
    }
}

}  // namespace

std::string thread_page(const std::string& key, int n) {
    // 256 folders of threads, by the key's first two digits.
    return "t/" + key.substr(0, 2) + "/" + key + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".html";
}

namespace {

// What reading the model keeps between its steps: each message's and
// placeholder's place by its id, the ids of their parents, each message's
// room.
struct ModelReading {
    std::unordered_map<long long, long long> by_id, placeholder_by_id;
    std::vector<long long> parent_ids, placeholder_ids;
    std::vector<long long> message_room;
};

bool read_placeholders(sqlite3* db, SiteModel& model, ModelReading& r) {
    Rows p(db, "SELECT id, number, message_id FROM placeholders ORDER BY id");
    while (p.next()) {
        r.placeholder_by_id[p.integer(0)] = static_cast<long long>(model.placeholders.size());
        model.placeholders.push_back(SitePlaceholder{key_of(p.text(2)), p.text(1), {}});
    }
    return !p.failed;
}

// The room of forum and room names (with whether each is known), made
// where it is new.
long long room_for(SiteModel& model, std::map<std::string, long long>& room_of, const SiteMessage& m, bool forum_known,
                   bool room_known) {
    const std::string room_name = std::string(forum_known ? "1" : "0") + m.forum + '\0' + (room_known ? "1" : "0") + m.room;
    auto r = room_of.find(room_name);
    if (r == room_of.end()) {
        r = room_of.emplace(room_name, static_cast<long long>(model.rooms.size())).first;
        SiteRoom room;
        room.forum = m.forum;
        room.room = m.room;
        room.forum_known = forum_known;
        room.room_known = room_known;
        room.key = hex64(fnv64(room_name));
        model.rooms.push_back(room);
    }
    return r->second;
}

bool read_messages(sqlite3* db, SiteModel& model, ModelReading& r) {
    Rows s(db,
           "SELECT m.id, m.message_id, m.forum, m.room, m.number, m.user_id, m.date, m.time, "
           "coalesce(v.title, m.title), v.handle, coalesce(m.parent, -1), coalesce(m.parent_placeholder, -1), "
           "m.forum IS NOT NULL, m.room IS NOT NULL, m.user_id IS NOT NULL "
           "FROM messages m LEFT JOIN versions v ON v.id = m.shown "
           "ORDER BY m.forum, m.room, m.number_value, m.number, m.date, m.time, m.id");
    std::map<std::string, long long> room_of;  // forum, room (with whether known) to the room's index
    while (s.next()) {
        SiteMessage m;
        m.id = s.integer(0);
        m.message_id = s.text(1);
        m.key = key_of(m.message_id);
        m.forum = s.text(2);
        m.room = s.text(3);
        m.number = s.text(4);
        m.user_id = s.text(5);
        m.date = s.text(6);
        m.time = s.text(7);
        m.title = s.text(8);
        m.handle = s.text(9);
        m.has_user_id = s.integer(14) != 0;
        m.parent = -1;
        m.placeholder = -1;
        m.thread = -1;
        m.depth = 0;
        r.parent_ids.push_back(s.integer(10));
        r.placeholder_ids.push_back(s.integer(11));
        r.message_room.push_back(room_for(model, room_of, m, s.integer(12) != 0, s.integer(13) != 0));
        r.by_id[m.id] = static_cast<long long>(model.messages.size());
        model.messages.push_back(std::move(m));
    }
    return !s.failed;
}

// Each message's stamp: the ids of its versions and the one shown, and
// its sightings (version, log, line), as the store lists them. (Versions
// and logs are not changed once written, only moved or removed.)
bool read_stamps(sqlite3* db, SiteModel& model, const ModelReading& r) {
    const char* const reads[] = {
        "SELECT id, 's' || coalesce(shown, '') FROM messages",
        "SELECT message, 'v' || group_concat(id) FROM versions GROUP BY message",
        ("SELECT v.message, 'l' || group_concat(s.version || ':' || s.log || ':' || s.line) FROM sightings s "
         "JOIN versions v ON v.id = s.version GROUP BY v.message"),
    };
    for (const char* sql : reads) {
        Rows s(db, sql);
        while (s.next()) {
            const auto k = r.by_id.find(s.integer(0));
            if (k == r.by_id.end()) continue;
            std::string& stamp = model.messages[static_cast<std::size_t>(k->second)].stamp;
            stamp += s.text(1);
            stamp += ';';
        }
        if (s.failed) return false;
    }
    return true;
}

// Each message under its parent, or its placeholder.
void link_replies(SiteModel& model, const ModelReading& r) {
    const auto count = static_cast<long long>(model.messages.size());
    for (long long k = 0; k < count; ++k) {
        SiteMessage& m = model.messages[static_cast<std::size_t>(k)];
        const auto parent = r.by_id.find(r.parent_ids[static_cast<std::size_t>(k)]);
        const auto placeholder = r.placeholder_by_id.find(r.placeholder_ids[static_cast<std::size_t>(k)]);
        if (parent != r.by_id.end()) {
            m.parent = parent->second;
            model.messages[static_cast<std::size_t>(m.parent)].replies.push_back(k);
        } else if (placeholder != r.placeholder_by_id.end()) {
            m.placeholder = placeholder->second;
            model.placeholders[static_cast<std::size_t>(m.placeholder)].replies.push_back(k);
        }
    }
}

// The thread from `firsts` down, each message under what it answers (a
// parent's number is below its replies': the walk ends); its pages.
void gather_thread(SiteModel& model, SiteThread& t, const std::vector<long long>& firsts, int first_depth) {
    std::vector<std::pair<long long, int>> stack;
    for (auto f = firsts.rbegin(); f != firsts.rend(); ++f) stack.emplace_back(*f, first_depth);
    const auto thread = static_cast<long long>(model.threads.size());
    while (!stack.empty()) {
        const auto [at, depth] = stack.back();
        stack.pop_back();
        SiteMessage& n = model.messages[static_cast<std::size_t>(at)];
        n.thread = thread;
        n.depth = depth;
        t.order.push_back(at);
        widen(t.first_date, t.last_date, n.date);
        for (auto r = n.replies.rbegin(); r != n.replies.rend(); ++r) stack.emplace_back(*r, depth + 1);
    }
    t.pages = static_cast<int>((t.order.size() + kThreadPageMessages - 1) / kThreadPageMessages);
    for (std::size_t p = 0; p < t.order.size(); ++p) {
        model.messages[static_cast<std::size_t>(t.order[p])].page =
            thread_page(t.key, static_cast<int>(p / kThreadPageMessages));
    }
}

// Threads: from each first message (or placeholder), in the archive's
// order of their first.
void build_threads(SiteModel& model, const ModelReading& r) {
    const auto count = static_cast<long long>(model.messages.size());
    std::vector<long long> placeholder_thread(model.placeholders.size(), -1);
    for (long long k = 0; k < count; ++k) {
        const SiteMessage& m = model.messages[static_cast<std::size_t>(k)];
        if (m.parent >= 0) continue;
        SiteThread t;
        t.root_message = m.placeholder >= 0 ? -1 : k;
        t.root_placeholder = m.placeholder;
        if (m.placeholder >= 0) {
            if (placeholder_thread[static_cast<std::size_t>(m.placeholder)] >= 0) continue;
            placeholder_thread[static_cast<std::size_t>(m.placeholder)] = static_cast<long long>(model.threads.size());
            t.key = model.placeholders[static_cast<std::size_t>(m.placeholder)].key;
        } else {
            t.key = m.key;
        }
        const std::vector<long long> firsts =
            m.placeholder >= 0 ? model.placeholders[static_cast<std::size_t>(m.placeholder)].replies : std::vector<long long>{k};
        gather_thread(model, t, firsts, m.placeholder >= 0 ? 1 : 0);
        const auto thread = static_cast<long long>(model.threads.size());
        SiteRoom& room = model.rooms[static_cast<std::size_t>(r.message_room[static_cast<std::size_t>(k)])];
        t.room = r.message_room[static_cast<std::size_t>(k)];
        room.threads.push_back(thread);
        model.threads.push_back(std::move(t));
    }
    for (long long k = 0; k < count; ++k) {
        SiteRoom& room = model.rooms[static_cast<std::size_t>(r.message_room[static_cast<std::size_t>(k)])];
        ++room.messages;
        widen(room.first_date, room.last_date, model.messages[static_cast<std::size_t>(k)].date);
    }
}

}  // namespace

bool read_site_model(sqlite3* db, SiteModel& model) {
    ModelReading r;
    if (!read_placeholders(db, model, r) || !read_messages(db, model, r) || !read_stamps(db, model, r)) return false;
    link_replies(model, r);
    build_threads(model, r);
    group_forums(model);
    return true;
}

}  // namespace talvern
