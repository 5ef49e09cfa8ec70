// The export: each message's shown version read back from its frame into
// the reading modes' own writers; then its thread's headers or fields.
#include "archive/export.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/copy.h"
#include "archive/person_lines.h"
#include "export/json_lines.h"
#include "export/listing.h"
#include "export/mbox.h"

namespace talvern {

namespace {

struct Node {
    long long parent;       // a message, or -1
    long long placeholder;  // or -1
    std::string message_id;
};

long append(void* context, const std::uint8_t* bytes, std::size_t n) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
    return 0;
}

struct Writers {
    Mbox mbox;
    JsonLines json;
    Listing listing;
    OutputTotals totals;
    MessageIdSlot ids[kMessageIdSlots];
    std::uint8_t buffer[64 * 1024];
    TaggedMessage message;
};

// (Between messages: the export's writer has written its buffer out.)
void put_json_text(Writers& writers, std::string& out, const std::string& utf8) {
    LogWriter w = make_log_writer(ByteSink{append, &out}, writers.buffer, sizeof writers.buffer);
    write_json_utf8(w, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    flush_writer(w);
}

// Feeds a message and its text lines to a mode's events.
void feed(const ModeEvents& events, const TaggedMessage& m, const std::string& text) {
    // A mode leaves out the calls it has no use for.
    if (events.begin) events.begin(events.context, m);
    std::size_t at = 0;
    while (events.line && at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        events.line(events.context, MessageLine::text, reinterpret_cast<const std::uint8_t*>(text.data()) + at, end - at,
                    true);
        at = end + 1;
    }
    if (events.end) events.end(events.context, m, true);
}

// Each message's parent (a message or a placeholder) and Message-ID.
struct Threads {
    std::unordered_map<long long, Node> nodes;
    std::unordered_map<long long, std::string> placeholders;
};

void read_threads(Store& store, Threads& t) {
    Statement s(store, "SELECT id, coalesce(parent, -1), coalesce(parent_placeholder, -1), message_id FROM messages");
    while (s.step()) t.nodes[s.integer(0)] = Node{s.integer(1), s.integer(2), s.text(3)};
    Statement p(store, "SELECT id, message_id FROM placeholders");
    while (p.step()) t.placeholders[p.integer(0)] = p.text(1);
}

// The IDs above a message, nearest first; its thread's is the last.
// (Parents' numbers are below their replies': the walk ends.)
std::vector<const std::string*> ancestors(const Threads& t, long long id) {
    std::vector<const std::string*> up;
    auto n = t.nodes.find(id);
    while (n != t.nodes.end() && (n->second.parent >= 0 || n->second.placeholder >= 0)) {
        if (n->second.parent < 0) {
            const auto p = t.placeholders.find(n->second.placeholder);
            if (p != t.placeholders.end()) up.push_back(&p->second);
            break;
        }
        n = t.nodes.find(n->second.parent);
        if (n != t.nodes.end()) up.push_back(&n->second.message_id);
    }
    return up;
}

// The headers mbox writes in the Message-ID's place: the Message-ID as the
// identity gives it, and the thread's.
std::string thread_headers(const std::string& message_id, const std::vector<const std::string*>& up) {
    std::string headers = "Message-ID: " + message_id + "\n";
    if (!up.empty()) {
        headers += "In-Reply-To: " + *up.front() + "\n";
        // The thread's first and the nearest ten.
        headers += "References: " + *up.back();
        const std::size_t n = up.size() - 1 < 10 ? up.size() - 1 : 10;
        for (std::size_t k = n; k-- > 0;) headers += " " + *up[k];
        headers += "\n";
    }
    return headers;
}

// The statements the JSON of a message reads where it was seen.
struct Sightings {
    Statement seen;
    Statement shown;
    explicit Sightings(Store& store)
        : seen(store,
               "SELECT l.path, s.line, l.tagged FROM sightings s JOIN versions v ON v.id=s.version "
               "JOIN logs l ON l.id=s.log WHERE v.message=?1 ORDER BY (v.id=?2) DESC, l.id, s.line"),
          shown(store, "SELECT shown FROM messages WHERE id=?1") {}
};

// A message's JSON line, as --json writes it, with the archive's fields:
// "file" and "line" where the shown version was first seen.
void put_json_message(Writers& w, LogWriter& writer, std::string& bytes, Sightings& q, long long id,
                      long long versions, const std::string& message_id, const std::vector<const std::string*>& up,
                      const std::string& text) {
    q.shown.bind(1, id);
    const long long version = q.shown.step() ? q.shown.integer(0) : -1;
    q.shown.done();
    q.seen.bind(1, id).bind(2, version);
    std::string file, seen_in = "[";
    bool tagged = false, first = true;
    long long line = 0;
    while (q.seen.step()) {
        if (first) {
            file = q.seen.text(0);
            line = q.seen.integer(1);
            tagged = q.seen.integer(2) != 0;
        } else {
            seen_in += ",";
        }
        first = false;
        seen_in += "{\"file\":";
        put_json_text(w, seen_in, q.seen.text(0));
        seen_in += ",\"line\":" + std::to_string(q.seen.integer(1)) + "}";
    }
    seen_in += "]";
    w.message.line = line;
    w.message.log_line = line;
    start_json_lines(w.json, writer, Marks{&w.totals, nullptr}, file.c_str(), !tagged);
    feed(json_lines_events(w.json), w.message, text);
    flush_writer(writer);
    if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "}\n") == 0) bytes.resize(bytes.size() - 2);
    bytes += ",\"message_id\":\"" + message_id + "\",\"parent\":";
    bytes += up.empty() ? std::string("null") : "\"" + *up.front() + "\"";
    bytes += ",\"thread\":\"" + (up.empty() ? message_id : *up.back()) + "\"";
    bytes += ",\"versions\":" + std::to_string(versions) + ",\"seen_in\":" + seen_in + "}\n";
}

}  // namespace

bool export_messages(Store& store, ExportForm form, LogWriter& out, bool found_only) {
    // Large (mbox's text waits in it): one an export.
    std::unique_ptr<Writers> own(new (std::nothrow) Writers);
    if (!own) {
        say(error_lines(), {"talvern-archive: out of memory\n"});
        return false;
    }
    Writers& w = *own;
    Threads threads;
    read_threads(store, threads);
    std::string bytes;
    LogWriter writer = make_log_writer(ByteSink{append, &bytes}, w.buffer, sizeof w.buffer);
    start_totals(w.totals, w.ids);
    const Marks marks{&w.totals, nullptr};
    if (form == ExportForm::mbox) start_mbox(w.mbox, writer, marks);
    if (form == ExportForm::list) start_listing(w.listing, writer);

    Statement s(store, found_only ? "SELECT m.id, m.message_id, v.frame, (SELECT count(*) FROM versions WHERE message=m.id) "
                                    "FROM messages m JOIN versions v ON v.id=m.shown "
                                    "WHERE m.id IN (SELECT id FROM temp.search_found) "
                                    "ORDER BY m.forum, m.room, m.number_value, m.number, m.date, m.time, m.id"
                                  : "SELECT m.id, m.message_id, v.frame, (SELECT count(*) FROM versions WHERE message=m.id) "
                                    "FROM messages m JOIN versions v ON v.id=m.shown "
                                    "ORDER BY m.forum, m.room, m.number_value, m.number, m.date, m.time, m.id");
    Sightings sightings(store);
    std::string text;
    bool ok = true;
    while (s.step()) {
        const long long id = s.integer(0);
        const std::string message_id = s.text(1);
        if (!frame_message(s.text(2), w.message, text)) continue;
        const std::vector<const std::string*> up = ancestors(threads, id);
        bytes.clear();
        if (form == ExportForm::list) {
            feed(listing_events(w.listing), w.message, text);
            flush_writer(writer);
        } else if (form == ExportForm::mbox) {
            const std::string headers = thread_headers(message_id, up);
            w.mbox.id_lines = headers.data();
            w.mbox.id_lines_size = headers.size();
            feed(mbox_events(w.mbox), w.message, text);
            flush_writer(writer);
            w.mbox.id_lines = nullptr;
        } else {
            put_json_message(w, writer, bytes, sightings, id, s.integer(3), message_id, up, text);
        }
        write_raw(out, bytes.data(), bytes.size());
    }
    if (!flush_writer(out)) ok = false;
    return ok && !store_failed(store);
}

}  // namespace talvern
