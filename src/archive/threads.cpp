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
    Statement& find = prepared(store, "SELECT id FROM placeholders WHERE forum=?1 AND room=?2 AND number=?3");
    find.bind(1, room.first).bind(2, room.second).bind(3, number);
    if (find.step()) {
        const long long id = find.integer(0);
        find.done();
        return id;
    }
    Statement& add = prepared(store, "INSERT INTO placeholders(forum, room, number, message_id) VALUES(?1, ?2, ?3, ?4)");
    add.bind(1, room.first).bind(2, room.second).bind(3, number).bind(4, placeholder_id(room, number));
    add.done();
    Statement& last = prepared(store, "SELECT last_insert_rowid()");
    const long long id = last.step() ? last.integer(0) : -1;
    last.done();
    return id;
}

// The parent of a message of `room` numbered `number` that answers
// `comment`, dated `when`: a message's id (`placeholder` false), a
// placeholder's, or -1 for none.
struct ParentFound {
    long long id;
    bool placeholder;
};

template <typename Candidates>
ParentFound parent_among(Store& store, const RoomKey& room, long long number, long long comment, const std::string& when,
                         Candidates&& candidates, ThreadCounts& counts) {
    if (comment <= 0 || number < 0) return ParentFound{-1, false};
    if (comment >= number) {
        ++counts.comments_not_below;
        return ParentFound{-1, false};
    }
    // The latest dated at or before the reply; an undated one counts as at
    // or before, and an undated reply takes the latest.
    // (The candidates may live only while they are given: the best is copied.)
    bool found = false;
    long long best_id = -1;
    std::string best_when;
    candidates([&](const RoomMessage* c) {
        if (!when.empty() && !c->when.empty() && c->when > when) return;
        if (!found || c->when > best_when || (c->when == best_when && c->id < best_id)) {
            found = true;
            best_id = c->id;
            best_when = c->when;
        }
    });
    if (found) return ParentFound{best_id, false};
    return ParentFound{placeholder_for(store, room, comment), true};
}

// Placeholders a message no longer answers: dropped at the end where no
// other message answers them.
std::set<long long> g_left;

void set_parent(Statement& set, const RoomMessage& m, const ParentFound& found) {
    const long long parent = found.placeholder ? -1 : found.id;
    const long long placeholder = found.placeholder ? found.id : -1;
    if (parent == m.parent && placeholder == m.placeholder) return;
    if (m.placeholder >= 0 && m.placeholder != placeholder) g_left.insert(m.placeholder);
    set.bind(1, m.id);
    if (parent >= 0) set.bind(2, parent); else set.bind_null(2);
    if (placeholder >= 0) set.bind(3, placeholder); else set.bind_null(3);
    set.done();
}

const char kRoomMessage[] =
    "SELECT id, number_value, comment, coalesce(date || ' ' || time, date, ''), coalesce(parent, -1), "
    "coalesce(parent_placeholder, -1) FROM messages ";

RoomMessage room_message(Statement& s) {
    return RoomMessage{s.integer(0), s.is_null(1) ? -1 : s.integer(1), s.is_null(2) ? -1 : s.integer(2), s.text(3),
                       s.integer(4), s.integer(5)};
}

void rebuild_room(Store& store, const RoomKey& room, ThreadCounts& counts) {
    std::vector<RoomMessage> list;
    {
        Statement s(store, (std::string(kRoomMessage) + "WHERE forum=?1 AND room=?2").c_str());
        s.bind(1, room.first).bind(2, room.second);
        while (s.step()) list.push_back(room_message(s));
    }
    std::multimap<long long, const RoomMessage*> by_number;
    for (const RoomMessage& m : list) by_number.emplace(m.number, &m);
    Statement set(store, "UPDATE messages SET parent=?2, parent_placeholder=?3 WHERE id=?1");
    for (const RoomMessage& m : list) {
        const auto each = [&](auto&& take) {
            const auto range = by_number.equal_range(m.comment);
            for (auto it = range.first; it != range.second; ++it) take(it->second);
        };
        set_parent(set, m, parent_among(store, room, m.number, m.comment, m.when, each, counts));
    }
}

// One message's parent set anew, its candidates looked up.
void thread_one(Store& store, Statement& set, Statement& numbered, const RoomKey& room, const RoomMessage& m,
                ThreadCounts& counts) {
    const auto each = [&](auto&& take) {
        numbered.bind(1, room.first).bind(2, room.second).bind(3, m.comment);
        std::vector<RoomMessage> found;
        while (numbered.step()) found.push_back(room_message(numbered));
        for (const RoomMessage& c : found) take(&c);
    };
    set_parent(set, m, parent_among(store, room, m.number, m.comment, m.when, each, counts));
}

void drop_unanswered_placeholders(Store& store) {
    Statement drop(store, "DELETE FROM placeholders WHERE id=?1 AND NOT EXISTS "
                          "(SELECT 1 FROM messages WHERE parent_placeholder=?1)");
    for (const long long id : g_left) {
        drop.bind(1, id);
        drop.done();
    }
    g_left.clear();
}

}  // namespace

ThreadCounts rebuild_threads(Store& store) {
    ThreadCounts counts{0};
    std::set<RoomKey> every;
    {
        Statement s(store, "SELECT DISTINCT forum, room FROM messages WHERE forum IS NOT NULL AND room IS NOT NULL");
        while (s.step()) every.emplace(s.text(0), s.text(1));
    }
    for (const RoomKey& room : every) rebuild_room(store, room, counts);
    // Messages were taken out too: every placeholder is looked at.
    g_left.clear();
    run_sql(store, "DELETE FROM placeholders WHERE id NOT IN "
                   "(SELECT parent_placeholder FROM messages WHERE parent_placeholder IS NOT NULL)");
    return counts;
}

void thread_new_messages(Store& store, const std::set<long long>& messages) {
    ThreadCounts counts{0};
    Statement set(store, "UPDATE messages SET parent=?2, parent_placeholder=?3 WHERE id=?1");
    Statement numbered(store, (std::string(kRoomMessage) + "WHERE forum=?1 AND room=?2 AND number_value=?3").c_str());
    Statement answering(store, (std::string(kRoomMessage) + "WHERE forum=?1 AND room=?2 AND comment=?3").c_str());
    Statement self(store, (std::string(kRoomMessage) + "WHERE id=?1 AND room IS NOT NULL").c_str());
    Statement room_of(store, "SELECT forum, room FROM messages WHERE id=?1 AND forum IS NOT NULL AND room IS NOT NULL");
    for (const long long id : messages) {
        room_of.bind(1, id);
        if (!room_of.step()) continue;
        const RoomKey room(room_of.text(0), room_of.text(1));
        room_of.done();
        self.bind(1, id);
        if (!self.step()) continue;
        const RoomMessage m = room_message(self);
        self.done();
        thread_one(store, set, numbered, room, m, counts);
        if (m.number < 0) continue;
        // The messages that answer its number: it may be their parent now.
        answering.bind(1, room.first).bind(2, room.second).bind(3, m.number);
        std::vector<RoomMessage> replies;
        while (answering.step()) replies.push_back(room_message(answering));
        for (const RoomMessage& r : replies) thread_one(store, set, numbered, room, r, counts);
    }
    drop_unanswered_placeholders(store);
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
