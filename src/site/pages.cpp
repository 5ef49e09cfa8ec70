#include "site/pages.h"

#include <algorithm>

#include "site/html.h"
#include "site/rows.h"

namespace talvern {
namespace {

const char kUnknown[] = "（不明）";

std::string or_unknown(const std::string& s) { return s.empty() ? kUnknown : s; }

std::string link(const std::string& href, const std::string& text) {
    return "<a href=\"" + escape(href) + "\">" + escape(text) + "</a>";
}

const SiteMessage& at(const SiteModel& model, long long k) { return model.messages[static_cast<std::size_t>(k)]; }

std::string address(const SiteMessage& m) { return m.page + "#m-" + m.key; }

std::string thread_title(const SiteModel& model, const SiteThread& t) {
    if (t.root_message >= 0) return or_unknown(at(model, t.root_message).title);
    return "No." + model.placeholders[static_cast<std::size_t>(t.root_placeholder)].number + "（未着）";
}

std::string when(const SiteMessage& m) { return or_unknown(m.date) + (m.time.empty() ? "" : " " + m.time); }

// Page links: 1 2 3 ..., the current one marked.
std::string page_links(std::size_t pages, std::size_t current, const std::string& up,
                       std::string (*name)(const void*, std::size_t), const void* context) {
    if (pages < 2) return "";
    std::string out = "<nav aria-label=\"ページ\" class=\"pages\">";
    for (std::size_t p = 0; p < pages; ++p) {
        if (p == current) {
            out += "<span aria-current=\"page\">" + std::to_string(p + 1) + "</span> ";
        } else {
            out += link(up + name(context, p), std::to_string(p + 1)) + " ";
        }
    }
    return out + "</nav>\n";
}

std::string thread_page_of(const void* t, std::size_t n) {
    return thread_page(static_cast<const SiteThread*>(t)->key, static_cast<int>(n));
}
std::string room_page_of(const void* r, std::size_t n) { return room_page(*static_cast<const SiteRoom*>(r), n); }

struct WriterPages {
    const std::string& id;
};
std::string writer_page_of(const void* w, std::size_t n) { return writer_page(static_cast<const WriterPages*>(w)->id, n); }

struct MonthPages {
    const std::string& month;
};
std::string month_page(const std::string& month, std::size_t n) {
    return "m/" + month + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".html";
}
std::string month_page_of(const void* m, std::size_t n) { return month_page(static_cast<const MonthPages*>(m)->month, n); }

std::string forum_page(const SiteForum& forum) { return "f/" + forum.key + ".html"; }

std::string forum_label(const SiteForum& forum) { return forum.forum_known ? forum.forum : std::string(kUnknown); }

// Messages a writer's or a month's page lists, at most.
constexpr std::size_t kListPageItems = 1000;

// A text in its fixed-width block, reachable by keyboard where it scrolls.
void text_block(std::string& out, const std::string& text, const std::string& label) {
    out += "<pre class=\"text\" tabindex=\"0\" aria-label=\"" + escape(label) + "\">";
    escape_into(out, text);
    out += "</pre>\n";
}

}  // namespace

std::string room_label(const SiteRoom& room) {
    return (room.forum_known ? room.forum : std::string(kUnknown)) + " / " + (room.room_known ? room.room : std::string(kUnknown));
}

std::string room_page(const SiteRoom& room, std::size_t n) { return "r/" + room.key + "/" + std::to_string(n + 1) + ".html"; }

std::string writer_page(const std::string& user_id) { return writer_page(user_id, 0); }

std::string writer_page(const std::string& user_id, std::size_t n) {
    // Its bytes in hex where short (no two IDs alike, whatever their case),
    // in 256 folders by its hash.
    const std::string hash = hex64(fnv64(user_id));
    std::string name;
    if (user_id.size() <= 40) {
        static const char hex[] = "0123456789abcdef";
        for (const char c : user_id) {
            name += hex[static_cast<unsigned char>(c) >> 4];
            name += hex[static_cast<unsigned char>(c) & 15];
        }
    } else {
        name = "h" + hash;
    }
    return "w/" + hash.substr(0, 2) + "/" + (name.empty() ? "0" : name) + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".html";
}

void write_room_pages(SiteFiles& files, const SiteModel& model) {
    for (const SiteRoom& room : model.rooms) {
        const std::size_t pages = std::max<std::size_t>(1, (room.threads.size() + kRoomPageThreads - 1) / kRoomPageThreads);
        for (std::size_t p = 0; p < pages; ++p) {
            std::string out;
            PageFrame frame{room_label(room), "../../", "", nullptr, 0};
            begin_page(out, frame);
            out += "<h1>" + escape(room_label(room)) + "</h1>\n";
            out += page_links(pages, p, "../../", room_page_of, &room);
            out += "<table>\n<thead><tr><th scope=\"col\">題名</th><th scope=\"col\">最初の投稿者</th>"
                   "<th scope=\"col\">返信</th><th scope=\"col\">最初</th><th scope=\"col\">最後</th></tr></thead>\n<tbody>\n";
            const std::size_t end = std::min(room.threads.size(), (p + 1) * kRoomPageThreads);
            for (std::size_t k = p * kRoomPageThreads; k < end; ++k) {
                const SiteThread& t = model.threads[static_cast<std::size_t>(room.threads[k])];
                const SiteMessage& first = at(model, t.order.front());
                out += "<tr><td>" + link("../../" + thread_page(t.key, 0), thread_title(model, t)) + "</td><td>" +
                       escape(or_unknown(first.handle)) + "</td><td>" +
                       std::to_string(t.order.size() - (t.root_message >= 0 ? 1 : 0)) + "</td><td>" +
                       escape(or_unknown(t.first_date)) + "</td><td>" + escape(or_unknown(t.last_date)) + "</td></tr>\n";
            }
            out += "</tbody>\n</table>\n";
            out += page_links(pages, p, "../../", room_page_of, &room);
            end_page(out, frame);
            put_site_file(files, room_page(room, p), out);
        }
    }
}

namespace {

// The statements a thread page reads each message's versions and
// sightings with.
struct ThreadRows {
    Rows versions;
    Rows shown;
    Rows seen;
    explicit ThreadRows(sqlite3* db)
        : versions(db, "SELECT v.id, v.title, v.handle, v.text FROM versions v WHERE v.message = ?1 ORDER BY v.id"),
          shown(db, "SELECT shown FROM messages WHERE id = ?1"),
          seen(db,
               "SELECT l.path, s.line FROM sightings s JOIN versions v ON v.id = s.version JOIN logs l ON l.id = s.log "
               "WHERE v.message = ?1 ORDER BY l.id, s.line") {}
};

// A message's heading, its line of number, handle, ID and time, and what
// it answers.
void put_message_head(std::string& out, const SiteModel& model, const SiteThread& t, const SiteMessage& m) {
    const int depth = std::min(m.depth, 9);
    out += "<article class=\"message d" + std::to_string(depth) + "\" id=\"m-" + m.key + "\" aria-labelledby=\"h-" +
           m.key + "\">\n<h2 id=\"h-" + m.key + "\">" + escape(or_unknown(m.title)) + "</h2>\n<p class=\"meta\">No." +
           escape(or_unknown(m.number)) + " " + escape(or_unknown(m.handle)) + " ";
    out += m.has_user_id ? link("../../" + writer_page(m.user_id), m.user_id) : escape(kUnknown);
    out += " <time>" + escape(when(m)) + "</time></p>\n";
    if (m.parent >= 0) {
        const SiteMessage& parent = at(model, m.parent);
        out += "<p class=\"parent\">返信先: " + link("../../" + address(parent), "No." + or_unknown(parent.number) + " " +
                                                                       or_unknown(parent.title)) + "</p>\n";
    } else if (m.placeholder >= 0) {
        const SitePlaceholder& ph = model.placeholders[static_cast<std::size_t>(m.placeholder)];
        out += "<p class=\"parent\">返信先: " + link("../../" + thread_page(t.key, 0) + "#m-" + ph.key, "No." + ph.number + "（未着）") + "</p>\n";
    }
}

// A message in its thread page: its head, the shown version's text, its
// replies, its other versions and where it was seen, folded away.
void put_message(std::string& out, const SiteModel& model, const SiteThread& t, const SiteMessage& m, ThreadRows& rows) {
    put_message_head(out, model, t, m);
    long long shown_version = -1;
    rows.shown.bind(1, m.id);
    if (rows.shown.next()) shown_version = rows.shown.integer(0);
    while (rows.shown.next()) {
    }
    std::string others;
    int other_count = 0;
    rows.versions.bind(1, m.id);
    while (rows.versions.next()) {
        if (rows.versions.integer(0) == shown_version) {
            text_block(out, rows.versions.text(3), "本文");
        } else {
            ++other_count;
            others += "<p>" + escape(or_unknown(rows.versions.text(1))) + " " + escape(or_unknown(rows.versions.text(2))) + "</p>\n";
            text_block(others, rows.versions.text(3), "ほかの版の本文");
        }
    }
    if (!m.replies.empty()) {
        out += "<p class=\"replies\">返信:";
        for (const long long r : m.replies) out += " " + link("../../" + address(at(model, r)), "No." + or_unknown(at(model, r).number));
        out += "</p>\n";
    }
    if (other_count) {
        out += "<details class=\"versions\"><summary>ほかの版（" + std::to_string(other_count) + "）</summary>\n" + others +
               "</details>\n";
    }
    out += "<details class=\"seen\"><summary>見たログ</summary>\n<ul>\n";
    rows.seen.bind(1, m.id);
    while (rows.seen.next()) out += "<li>" + escape(rows.seen.text(0)) + " " + std::to_string(rows.seen.integer(1)) + " 行目</li>\n";
    out += "</ul>\n</details>\n</article>\n";
}

// Messages that were on this page once: where they are now.
void put_moved_here(std::string& out, const SiteModel& model, const SiteMoves& moves, const std::string& page) {
    const auto moved = moves.find(page);
    if (moved == moves.end()) return;
    out += "<section aria-label=\"移った記事\" class=\"moved\"><h2>移った記事</h2>\n<ul>\n";
    for (const long long k : moved->second) {
        out += "<li id=\"m-" + at(model, k).key + "\">" + link("../../" + address(at(model, k)), "No." + or_unknown(at(model, k).number) + " " + or_unknown(at(model, k).title)) + "</li>\n";
    }
    out += "</ul>\n</section>\n";
}

// The form thread pages take: changed with any change to what they show
// or how, so that no page made in an older form is kept.
constexpr char kThreadPageForm[] = "thread page, form 1";

void put_field(std::string& s, const std::string& field) {
    s += std::to_string(field.size());
    s += ':';
    s += field;
}

void put_message_inputs(std::string& s, const SiteModel& model, const SiteMessage& m) {
    for (const std::string* f : {&m.key, &m.page, &m.title, &m.number, &m.handle, &m.user_id, &m.date, &m.time, &m.stamp}) put_field(s, *f);
    s += std::to_string(m.depth) + (m.has_user_id ? "u" : "-");
    if (m.parent >= 0) {
        const SiteMessage& parent = at(model, m.parent);
        s += 'p';
        for (const std::string* f : {&parent.key, &parent.page, &parent.number, &parent.title}) put_field(s, *f);
    } else if (m.placeholder >= 0) {
        const SitePlaceholder& ph = model.placeholders[static_cast<std::size_t>(m.placeholder)];
        s += 'h';
        put_field(s, ph.key);
        put_field(s, ph.number);
    }
    for (const long long r : m.replies) {
        s += 'r';
        for (const std::string* f : {&at(model, r).key, &at(model, r).page, &at(model, r).number}) put_field(s, *f);
    }
}

// Everything thread page `p` of `t` shows, hashed: its form, the thread
// and its room, each message of the page with what it links to, and the
// messages moved off it.
void thread_page_inputs(const SiteModel& model, const SiteThread& t, int p, const std::string& title, const SiteRoom& room,
                        const SiteMoves& moves, unsigned long long* inputs) {
    std::string s = kThreadPageForm;
    put_field(s, title);
    put_field(s, t.key);
    put_field(s, room_label(room));
    put_field(s, room_page(room, 0));
    s += std::to_string(p) + "/" + std::to_string(t.pages);
    if (t.root_placeholder >= 0) {
        s += 'h';
        put_field(s, model.placeholders[static_cast<std::size_t>(t.root_placeholder)].number);
        put_field(s, model.placeholders[static_cast<std::size_t>(t.root_placeholder)].key);
    }
    const std::size_t end = std::min(t.order.size(), (static_cast<std::size_t>(p) + 1) * kThreadPageMessages);
    for (std::size_t k = static_cast<std::size_t>(p) * kThreadPageMessages; k < end; ++k) {
        s += 'm';
        put_message_inputs(s, model, at(model, t.order[k]));
    }
    const auto moved = moves.find(thread_page(t.key, p));
    if (moved != moves.end()) {
        for (const long long k : moved->second) {
            s += 'o';
            for (const std::string* f : {&at(model, k).key, &at(model, k).page, &at(model, k).number, &at(model, k).title}) put_field(s, *f);
        }
    }
    quick_hash(s, inputs);
}

}  // namespace

bool write_thread_pages(SiteFiles& files, const SiteModel& model, sqlite3* db, const SiteMoves& moves) {
    ThreadRows rows(db);
    for (const SiteThread& t : model.threads) {
        const std::string title = thread_title(model, t);
        const SiteRoom* room = &model.rooms[static_cast<std::size_t>(t.room)];
        for (int p = 0; p < t.pages; ++p) {
            unsigned long long inputs[2];
            thread_page_inputs(model, t, p, title, *room, moves, inputs);
            if (keep_site_file_made_from(files, thread_page(t.key, p), inputs)) continue;
            std::string out;
            PageFrame frame{title, "../../", "", nullptr, 0};
            begin_page(out, frame);
            out += "<h1>" + escape(title) + "</h1>\n";
            if (room) out += "<p class=\"room\">" + link("../../" + room_page(*room, 0), room_label(*room)) + "</p>\n";
            out += page_links(static_cast<std::size_t>(t.pages), static_cast<std::size_t>(p), "../../", thread_page_of, &t);
            if (t.root_placeholder >= 0) {
                const SitePlaceholder& ph = model.placeholders[static_cast<std::size_t>(t.root_placeholder)];
                out += "<section class=\"placeholder\" id=\"m-" + ph.key + "\" aria-label=\"未着の記事\"><p>No." +
                       escape(ph.number) + " はどのログにもありません。返信はその下に並びます。</p></section>\n";
            }
            const std::size_t end = std::min(t.order.size(), (static_cast<std::size_t>(p) + 1) * kThreadPageMessages);
            for (std::size_t k = static_cast<std::size_t>(p) * kThreadPageMessages; k < end; ++k)
                put_message(out, model, t, at(model, t.order[k]), rows);
            put_moved_here(out, model, moves, thread_page(t.key, p));
            out += page_links(static_cast<std::size_t>(t.pages), static_cast<std::size_t>(p), "../../", thread_page_of, &t);
            end_page(out, frame);
            put_site_file(files, thread_page(t.key, p), out, inputs);
        }
    }
    return !rows.versions.failed && !rows.shown.failed && !rows.seen.failed;
}

void write_moved_pages(SiteFiles& files, const SiteModel& model, const SiteMoves& moves) {
    for (const auto& [page, moved] : moves) {
        if (files.sums.count(page)) continue;  // a page still made: it says so itself
        std::string out;
        const SiteMessage& first = at(model, *moved.begin());
        PageFrame frame{"移ったページ", "../../", moved.size() == 1 ? "../../" + address(first) : "../../" + first.page, nullptr, 0};
        begin_page(out, frame);
        out += "<h1>このページの記事は移りました</h1>\n<ul>\n";
        for (const long long k : moved) {
            out += "<li id=\"m-" + at(model, k).key + "\">" + link("../../" + address(at(model, k)), "No." + or_unknown(at(model, k).number) + " " + or_unknown(at(model, k).title)) + "</li>\n";
        }
        out += "</ul>\n";
        end_page(out, frame);
        put_site_file(files, page, out);
    }
}

void write_writer_pages(SiteFiles& files, const SiteModel& model) {
    std::map<std::string, std::vector<long long>> by_writer;
    for (std::size_t k = 0; k < model.messages.size(); ++k) {
        if (model.messages[k].has_user_id) by_writer[model.messages[k].user_id].push_back(static_cast<long long>(k));
    }
    for (const auto& [id, list] : by_writer) {
        std::map<std::string, long long> handles;
        for (const long long k : list) ++handles[at(model, k).handle];
        // By room, each by date and time (the archive's order keeps rooms together).
        std::vector<long long> sorted = list;
        std::stable_sort(sorted.begin(), sorted.end(), [&](long long a, long long b) {
            const SiteMessage& x = at(model, a);
            const SiteMessage& y = at(model, b);
            if (x.forum != y.forum) return x.forum < y.forum;
            if (x.room != y.room) return x.room < y.room;
            return x.date + x.time < y.date + y.time;
        });
        const std::size_t pages = (sorted.size() + kListPageItems - 1) / kListPageItems;
        const WriterPages names{id};
        for (std::size_t page = 0; page < pages; ++page) {
            std::string out;
            PageFrame frame{"ID " + id, "../../", "", nullptr, 0};
            begin_page(out, frame);
            out += "<h1>ID " + escape(id) + "</h1>\n<h2>使ったハンドル</h2>\n<ul>\n";
            for (const auto& [handle, n] : handles) out += "<li>" + escape(or_unknown(handle)) + "（" + std::to_string(n) + "）</li>\n";
            out += "</ul>\n<h2>記事</h2>\n";
            out += page_links(pages, page, "../../", writer_page_of, &names);
            std::string room;
            bool open = false;
            const std::size_t end = std::min(sorted.size(), (page + 1) * kListPageItems);
            for (std::size_t i = page * kListPageItems; i < end; ++i) {
                const SiteMessage& m = at(model, sorted[i]);
                const std::string label = or_unknown(m.forum) + " / " + or_unknown(m.room);
                if (!open || label != room) {
                    if (open) out += "</ul>\n";
                    out += "<h3>" + escape(label) + "</h3>\n<ul>\n";
                    room = label;
                    open = true;
                }
                out += "<li><time>" + escape(when(m)) + "</time> " +
                       link("../../" + address(m), "No." + or_unknown(m.number) + " " + or_unknown(m.title)) + "</li>\n";
            }
            if (open) out += "</ul>\n";
            out += page_links(pages, page, "../../", writer_page_of, &names);
            end_page(out, frame);
            put_site_file(files, writer_page(id, page), out);
        }
    }
}

namespace {

// "YYYY-MM" of a date kept as YYYY-MM-DD, or empty.
std::string month_of(const std::string& date) {
    if (date.size() < 7 || date[4] != '-') return "";
    for (int k : {0, 1, 2, 3, 5, 6}) {
        if (date[static_cast<std::size_t>(k)] < '0' || date[static_cast<std::size_t>(k)] > '9') return "";
    }
    return date.substr(0, 7);
}

}  // namespace

void write_month_pages(SiteFiles& files, const SiteModel& model) {
    std::map<std::string, std::vector<long long>> by_month;
    for (std::size_t k = 0; k < model.messages.size(); ++k) {
        const std::string month = month_of(model.messages[k].date);
        if (!month.empty()) by_month[month].push_back(static_cast<long long>(k));
    }
    std::string list;
    PageFrame list_frame{"年月", "", "", nullptr, 0};
    begin_page(list, list_frame);
    list += "<h1>年月</h1>\n<ul>\n";
    for (auto& [month, messages] : by_month) {
        list += "<li>" + link("m/" + month + ".html", month) + "（" + std::to_string(messages.size()) + "）</li>\n";
        std::stable_sort(messages.begin(), messages.end(), [&](long long a, long long b) {
            return at(model, a).date + at(model, a).time < at(model, b).date + at(model, b).time;
        });
        const std::size_t pages = (messages.size() + kListPageItems - 1) / kListPageItems;
        const MonthPages names{month};
        for (std::size_t page = 0; page < pages; ++page) {
            std::string out;
            PageFrame frame{month, "../", "", nullptr, 0};
            begin_page(out, frame);
            out += "<h1>" + month + "</h1>\n" + page_links(pages, page, "../", month_page_of, &names) +
                   "<table>\n<thead><tr><th scope=\"col\">日時</th><th scope=\"col\">会議室</th>"
                   "<th scope=\"col\">題名</th><th scope=\"col\">ハンドル</th></tr></thead>\n<tbody>\n";
            const std::size_t end = std::min(messages.size(), (page + 1) * kListPageItems);
            for (std::size_t i = page * kListPageItems; i < end; ++i) {
                const SiteMessage& m = at(model, messages[i]);
                out += "<tr><td>" + escape(when(m)) + "</td><td>" + escape(or_unknown(m.forum) + " / " + or_unknown(m.room)) +
                       "</td><td>" + link("../" + address(m), "No." + or_unknown(m.number) + " " + or_unknown(m.title)) +
                       "</td><td>" + escape(or_unknown(m.handle)) + "</td></tr>\n";
            }
            out += "</tbody>\n</table>\n" + page_links(pages, page, "../", month_page_of, &names);
            end_page(out, frame);
            put_site_file(files, month_page(month, page), out);
        }
    }
    list += "</ul>\n";
    end_page(list, list_frame);
    put_site_file(files, "months.html", list);
}

bool write_logs_page(SiteFiles& files, sqlite3* db) {
    std::string out;
    PageFrame frame{"ログ", "", "", nullptr, 0};
    begin_page(out, frame);
    out += "<h1>ログ</h1>\n<table>\n<thead><tr><th scope=\"col\">ファイル</th><th scope=\"col\">種類</th>"
           "<th scope=\"col\">記事</th><th scope=\"col\">追加</th></tr></thead>\n<tbody>\n";
    Rows logs(db, "SELECT path, tagged, messages, added FROM logs ORDER BY id");
    while (logs.next()) {
        out += "<tr><td>" + escape(logs.text(0)) + "</td><td>" + (logs.integer(1) ? "タグ付きファイル" : "ログ") + "</td><td>" +
               std::to_string(logs.integer(2)) + "</td><td>" + escape(logs.text(3)) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    end_page(out, frame);
    put_site_file(files, "logs.html", out);
    return !logs.failed;
}

void write_forum_pages(SiteFiles& files, const SiteModel& model) {
    for (const SiteForum& forum : model.forums) {
        std::string out;
        PageFrame frame{forum_label(forum), "../", "", nullptr, 0};
        begin_page(out, frame);
        out += "<h1>" + escape(forum_label(forum)) + "</h1>\n";
        out += "<table>\n<thead><tr><th scope=\"col\">会議室</th><th scope=\"col\">記事</th>"
               "<th scope=\"col\">スレッド</th><th scope=\"col\">最初</th><th scope=\"col\">最後</th></tr></thead>\n<tbody>\n";
        for (const long long r : forum.rooms) {
            const SiteRoom& room = model.rooms[static_cast<std::size_t>(r)];
            out += "<tr><td>" + link("../" + room_page(room, 0), room.room_known ? room.room : std::string(kUnknown)) +
                   "</td><td>" + std::to_string(room.messages) + "</td><td>" + std::to_string(room.threads.size()) +
                   "</td><td>" + escape(or_unknown(room.first_date)) + "</td><td>" + escape(or_unknown(room.last_date)) +
                   "</td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
        end_page(out, frame);
        put_site_file(files, forum_page(forum), out);
    }
}

// The forums with their totals; each forum's rooms are on a page of its
// own, so that the index stays small however many rooms there are.
std::string index_page(const SiteModel& model) {
    std::string out;
    PageFrame frame{"会議室のアーカイブ", "", "", nullptr, 0};
    begin_page(out, frame);
    out += "<h1>会議室のアーカイブ</h1>\n";
    out += "<form action=\"search.html\" method=\"get\" role=\"search\"><label for=\"q\">検索</label> "
           "<input id=\"q\" name=\"q\" type=\"search\"> <button type=\"submit\">検索</button></form>\n";
    out += "<p>記事 " + std::to_string(model.messages.size()) + " 件、スレッド " + std::to_string(model.threads.size()) +
           " 件、会議室 " + std::to_string(model.rooms.size()) + " 室。" + link("logs.html", "追加したログ") + "、" +
           link("months.html", "年月ごと") + "。</p>\n";
    if (!model.forums.empty()) {
        out += "<table>\n<thead><tr><th scope=\"col\">フォーラム</th><th scope=\"col\">会議室</th><th scope=\"col\">記事</th>"
               "<th scope=\"col\">スレッド</th><th scope=\"col\">最初</th><th scope=\"col\">最後</th></tr></thead>\n<tbody>\n";
        for (const SiteForum& forum : model.forums) {
            out += "<tr><td>" + link(forum_page(forum), forum_label(forum)) + "</td><td>" +
                   std::to_string(forum.rooms.size()) + "</td><td>" + std::to_string(forum.messages) + "</td><td>" +
                   std::to_string(forum.threads) + "</td><td>" + escape(or_unknown(forum.first_date)) + "</td><td>" +
                   escape(or_unknown(forum.last_date)) + "</td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    end_page(out, frame);
    return out;
}

}  // namespace talvern
