// Parents, placeholders and shown versions set in the store.
#include "archive/threads.h"

#include <map>
#include <vector>

#include "archive/copy.h"
#include "export/mbox.h"

namespace talvern {

namespace {

struct RoomMessage {
    long long id;
    long long number;
    long long comment;  // -1: none
    std::string when;   // "yyyy-mm-dd hh:mm", or empty
    long long parent;   // as stored, -1: none
    long long placeholder;
};

std::string placeholder_id(const RoomKey& room, long long number) {
    TagValue v{};
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (const std::string* s : {&room.first, &room.second}) {
        v.present = true;
        v.length = s->size() < kTagValueBytes ? s->size() : kTagValueBytes;
        for (std::size_t i = 0; i < v.length; ++i) v.bytes[i] = static_cast<std::uint8_t>((*s)[i]);
        key = message_key_more(key, v);
    }
    const std::string n = "placeholder " + std::to_string(number);
    v.length = n.size();
    for (std::size_t i = 0; i < v.length; ++i) v.bytes[i] = static_cast<std::uint8_t>(n[i]);
    return message_id_text(message_key_more(key, v));
}

long long placeholder_for(Store& store, const RoomKey& room, long long number) {
    Statement find(store, "SELECT id FROM placeholders WHERE forum=?1 AND room=?2 AND number=?3");
    find.bind(1, room.first).bind(2, room.second).bind(3, number);
    if (find.step()) {
        const long long id = find.integer(0);
        find.done();
        return id;
    }
    Statement add(store, "INSERT INTO placeholders(forum, room, number, message_id) VALUES(?1, ?2, ?3, ?4)");
    add.bind(1, room.first).bind(2, room.second).bind(3, number).bind(4, placeholder_id(room, number));
    add.done();
    Statement last(store, "SELECT last_insert_rowid()");
    return last.step() ? last.integer(0) : -1;
}

void rebuild_room(Store& store, const RoomKey& room, ThreadCounts& counts) {
    std::vector<RoomMessage> list;
    {
        Statement s(store,
                    "SELECT id, number_value, comment, coalesce(date || ' ' || time, date, ''), "
                    "coalesce(parent, -1), coalesce(parent_placeholder, -1) "
                    "FROM messages WHERE forum=?1 AND room=?2");
        s.bind(1, room.first).bind(2, room.second);
        while (s.step()) {
            list.push_back(RoomMessage{s.integer(0), s.is_null(1) ? -1 : s.integer(1), s.is_null(2) ? -1 : s.integer(2),
                                       s.text(3), s.integer(4), s.integer(5)});
        }
    }
    std::multimap<long long, const RoomMessage*> by_number;
    for (const RoomMessage& m : list) by_number.emplace(m.number, &m);
    Statement set(store, "UPDATE messages SET parent=?2, parent_placeholder=?3 WHERE id=?1");
    for (const RoomMessage& m : list) {
        long long parent = -1, placeholder = -1;
        if (m.comment > 0 && m.number >= 0 && m.comment >= m.number) ++counts.comments_not_below;
        if (m.comment > 0 && m.number >= 0 && m.comment < m.number) {
            // The latest dated at or before the reply; an undated one counts
            // as at or before, an undated reply takes the latest.
            const RoomMessage* best = nullptr;
            const auto range = by_number.equal_range(m.comment);
            for (auto it = range.first; it != range.second; ++it) {
                const RoomMessage* c = it->second;
                if (!m.when.empty() && !c->when.empty() && c->when > m.when) continue;
                if (!best || c->when > best->when || (c->when == best->when && c->id < best->id)) best = c;
            }
            if (best) {
                parent = best->id;
            } else {
                placeholder = placeholder_for(store, room, m.comment);
            }
        }
        if (parent == m.parent && placeholder == m.placeholder) continue;
        set.bind(1, m.id);
        if (parent >= 0) set.bind(2, parent); else set.bind_null(2);
        if (placeholder >= 0) set.bind(3, placeholder); else set.bind_null(3);
        set.done();
    }
}

}  // namespace

ThreadCounts rebuild_threads(Store& store, const std::set<RoomKey>& rooms, bool all) {
    ThreadCounts counts{0};
    std::set<RoomKey> every;
    if (all) {
        Statement s(store, "SELECT DISTINCT forum, room FROM messages WHERE forum IS NOT NULL AND room IS NOT NULL");
        while (s.step()) every.emplace(s.text(0), s.text(1));
    }
    for (const RoomKey& room : all ? every : rooms) rebuild_room(store, room, counts);
    run_sql(store, "DELETE FROM placeholders WHERE id NOT IN "
                   "(SELECT parent_placeholder FROM messages WHERE parent_placeholder IS NOT NULL)");
    return counts;
}

void choose_shown(Store& store, const std::set<long long>* ids) {
    static const char kShown[] =
        "UPDATE messages SET shown=(SELECT id FROM versions WHERE message=messages.id "
        "ORDER BY lines DESC, replaced ASC, id ASC LIMIT 1)";
    if (!ids) {
        run_sql(store, kShown);
        return;
    }
    Statement s(store, (std::string(kShown) + " WHERE id=?1").c_str());
    for (const long long id : *ids) {
        s.bind(1, id);
        s.done();
    }
}

}  // namespace talvern
