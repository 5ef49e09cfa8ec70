// The in-page search index in segments. A write indexes only the versions
// no segment holds yet, into a segment of their own; when segments grow
// many, every version goes into one again. The store keeps which segment
// and place hold each version and the SHA-256 of each segment's files, so
// segments already written are neither read nor made again.
//
// s/i/meta.js        the segments (buckets, versions) and, for each
//                    segment's places, the message's place in the
//                    archive's order (varints, below)
// s/i/S/p/B.js       segment S's postings in bucket B: each character, pair
//                    and triple of characters of the folded fields to the
//                    places that hold it (first place, then each step less
//                    one); a triple's places each with where it stands (in
//                    code points, the fields one after another with one
//                    between: 2n + 1 for one more to come, else 2n, the
//                    first from 0, the rest from the one before, less one);
//                    a key's bucket is its FNV-1a over code points
// s/i/r/KK/KEY-C.js  results chunk C of the room KEY (KK its first two
//                    digits): each message's Message-ID, address and line
//                    of results
// A word of up to three characters is its own key, whose postings are
// exact; a longer one is where its triples stand one after another. The
// answer is the command line's.
//
// Varints: base-45 digits, least first, as characters of kDigits: a digit
// of the first 45 ends a number, one of the last 45 goes on.
#include "site/search_data.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/cp932.h"
#include "base/utf8.h"
#include "fold/fold.h"
#include "site/rows.h"

namespace talvern {
namespace {

const char kDigits[] = "#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}";
static_assert(sizeof kDigits == 91, "90 digits");

void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 45) {
        out += kDigits[45 + v % 45];
        v /= 45;
    }
    out += kDigits[v];
}

// A JavaScript string literal of UTF-8 text.
void js_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += text[k];
        } else if (b < 0x20 || b == 0x7F || b == '<') {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else if (b == 0xE2 && k + 2 < text.size() && text[k + 1] == '\x80' && (text[k + 2] == '\xA8' || text[k + 2] == '\xA9')) {
            out += text[k + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            k += 2;
        } else {
            out += text[k];
        }
    }
    out += '"';
}

constexpr std::size_t kResultChunk = 8;
constexpr std::size_t kBucketEntries = 16384;
constexpr std::size_t kMostBuckets = 4096;
// More segments than this and the next write puts every version in one.
constexpr std::size_t kMostSegments = 8;
// Postings held at once, at most: more are made in passes over the
// versions, each for the buckets of its own.
constexpr std::size_t kPassEntries = std::size_t{24} << 20;

const char kIndexTables[] =
    "CREATE TABLE IF NOT EXISTS site_index(version INTEGER PRIMARY KEY, message INTEGER NOT NULL, segment INTEGER NOT NULL, "
    "place INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS site_index_segments(segment INTEGER PRIMARY KEY, versions INTEGER NOT NULL, "
    "buckets INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS site_index_files(name TEXT PRIMARY KEY, sum TEXT NOT NULL, segment INTEGER NOT NULL) WITHOUT ROWID;";

// The versions no segment holds as they are now (new, or moved to another
// message since), in the archive's order.
const char kVersionsToIndex[] =
    "SELECT v.id, v.message, v.title, v.handle, m.user_id, v.text FROM versions v JOIN messages m ON m.id = v.message "
    "LEFT JOIN site_index i ON i.version = v.id WHERE i.version IS NULL OR i.message != v.message "
    "ORDER BY m.forum, m.room, m.number_value, m.number, m.date, m.time, m.id, v.id";

struct Segment {
    long long id;
    long long versions;
    long long buckets;
};

// A key: one, two or three code points, each plus one in 21 bits, the
// first highest (0 for none).
using Key = std::uint64_t;

Key key_of(const std::uint32_t* cps, std::size_t n) {
    Key key = 0;
    for (std::size_t k = 0; k < 3; ++k) key = (key << 21) | (k < n ? cps[k] + 1 : 0);
    return key;
}

std::size_t key_points(Key key, std::uint32_t* cps) {
    std::size_t n = 0;
    for (int shift = 42; shift >= 0; shift -= 21) {
        const auto v = static_cast<std::uint32_t>((key >> shift) & 0x1FFFFF);
        if (v) cps[n++] = v - 1;
    }
    return n;
}

std::uint32_t key_bucket(Key key, std::size_t buckets) {
    std::uint32_t cps[3];
    const std::size_t n = key_points(key, cps);
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < n; ++k) h = (h ^ cps[k]) * 16777619u;
    return h & static_cast<std::uint32_t>(buckets - 1);
}

std::string key_text(Key key) {
    std::uint32_t cps[3];
    const std::size_t n = key_points(key, cps);
    std::string out;
    std::uint8_t bytes[4];
    for (std::size_t k = 0; k < n; ++k) out.append(reinterpret_cast<const char*>(bytes), put_utf8(cps[k], bytes));
    return out;
}

// A field folded as the command line's search folds it.
std::string folded(const std::string& text) {
    std::string out(fold_room(text.size()), '\0');
    out.resize(fold_text(text.data(), text.size(), &out[0], out.size()));
    return out;
}

// One version's keys (of those in this pass's buckets): each character
// and pair once, found by a table stamped with a number of the version's
// own, so it is emptied by moving on; each triple where it stands.
struct KeySlot {
    Key key;
    std::uint32_t stamp;
};
struct KeySet {
    std::vector<KeySlot> slots;
    std::vector<std::pair<Key, std::uint32_t>> found;  // this version's keys, and where a triple stands
    std::vector<std::uint32_t> points;                 // its fields' code points
    std::vector<std::size_t> ends;                     // where each field's end in points
    std::uint32_t stamp = 0;
    unsigned shift = 64;
};

void version_keys(KeySet& set, const std::string* fields, std::size_t buckets, std::size_t passes, std::size_t pass) {
    set.found.clear();
    set.points.clear();
    set.ends.clear();
    for (int f = 0; f < 4; ++f) {
        const std::string& text = fields[f];
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        for (std::size_t at = 0; at < text.size();) {
            const Utf8Character c = utf8_character(p + at, text.size() - at);
            set.points.push_back(c.length == 0 ? 0xFFFD : c.code_point);
            at += c.length == 0 ? 1 : c.length;
        }
        set.ends.push_back(set.points.size());
    }
    std::size_t size = 256;
    unsigned bits = 8;
    while (size < 4 * set.points.size()) {
        size *= 2;
        ++bits;
    }
    if (set.slots.size() < size || set.stamp == 0xFFFFFFFFu) {
        set.slots.assign(size, KeySlot{0, 0});
        set.stamp = 0;
        set.shift = 64 - bits;
    }
    ++set.stamp;
    const std::size_t mask = set.slots.size() - 1;
    std::size_t begin = 0;
    for (std::size_t f = 0; f < set.ends.size(); ++f) {
        const std::size_t end = set.ends[f];
        for (std::size_t k = begin; k < end; ++k) {
            // (Each field after the one before and one more.)
            const auto at = static_cast<std::uint32_t>(k + f);
            for (std::size_t length = 1; length <= 3 && k + length <= end; ++length) {
                const Key key = key_of(&set.points[k], length);
                if (passes > 1 && key_bucket(key, buckets) % passes != pass) continue;
                if (length == 3) {
                    set.found.emplace_back(key, at);
                    continue;
                }
                std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> set.shift) & mask;
                while (set.slots[slot].stamp == set.stamp && set.slots[slot].key != key) slot = (slot + 1) & mask;
                if (set.slots[slot].stamp == set.stamp) continue;
                set.slots[slot] = KeySlot{key, set.stamp};
                set.found.emplace_back(key, 0);
            }
        }
        begin = end;
    }
}

bool is_triple(Key key) { return (key & 0x1FFFFF) != 0; }

// (Sixteen bytes: the key in two halves.)
struct Posting {
    std::uint32_t high, low;
    std::uint32_t place, at;
    Key key() const { return (static_cast<Key>(high) << 32) | low; }
    static Posting of(Key key, std::uint32_t place, std::uint32_t at) {
        return Posting{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), place, at};
    }
    bool operator<(const Posting& o) const {
        if (high != o.high) return high < o.high;
        if (low != o.low) return low < o.low;
        return place != o.place ? place < o.place : at < o.at;
    }
};

// One pass's postings into the files of its buckets (those b with
// b % passes == pass), each bucket's keys in order.
void write_postings(SiteFiles& files, const std::string& folder, std::vector<Posting>& postings, std::size_t buckets,
                    std::size_t passes, std::size_t pass, std::vector<std::pair<std::string, std::string>>& written) {
    // By bucket first (a stable count), then each bucket sorted on its own.
    std::vector<std::uint32_t> bucket_of(postings.size());
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (std::size_t k = 0; k < postings.size(); ++k) {
        bucket_of[k] = key_bucket(postings[k].key(), buckets);
        ++starts[bucket_of[k] + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
    std::vector<Posting> sorted(postings.size());
    {
        std::vector<std::size_t> at(starts.begin(), starts.end() - 1);
        for (std::size_t k = 0; k < postings.size(); ++k) sorted[at[bucket_of[k]]++] = postings[k];
    }
    std::vector<Posting>().swap(postings);
    std::vector<std::uint32_t>().swap(bucket_of);
    for (std::size_t b = pass; b < buckets; b += passes) {
        // (Each bucket's postings are in the order of their places already,
        // and each place's in the order of where they stand: by key alone.)
        std::stable_sort(sorted.begin() + static_cast<long>(starts[b]), sorted.begin() + static_cast<long>(starts[b + 1]),
                         [](const Posting& x, const Posting& y) { return x.high != y.high ? x.high < y.high : x.low < y.low; });
        std::string out = "talvernIndex.postings(" + folder + ", " + std::to_string(b) + ", {";
        for (std::size_t k = starts[b]; k < starts[b + 1];) {
            const Key key = sorted[k].key();
            out += k == starts[b] ? "\n" : ",\n";
            js_string(out, key_text(key));
            out += ":\"";
            const bool triple = is_triple(key);
            for (std::size_t first = k; k < starts[b + 1] && sorted[k].key() == key;) {
                const std::uint32_t place = sorted[k].place;
                put_varint(out, k == first ? place : place - sorted[k - 1].place - 1);
                if (!triple) {
                    ++k;
                    continue;
                }
                // Where it stands in that place, each.
                for (std::size_t at = k; k < starts[b + 1] && sorted[k].key() == key && sorted[k].place == place; ++k) {
                    const std::uint32_t step = k == at ? sorted[k].at : sorted[k].at - sorted[k - 1].at - 1;
                    const bool more = k + 1 < starts[b + 1] && sorted[k + 1].key() == key && sorted[k + 1].place == place;
                    put_varint(out, 2 * static_cast<std::uint64_t>(step) + (more ? 1 : 0));
                }
            }
            out += '"';
        }
        out += "\n});\n";
        const std::string name = "s/i/" + folder + "/p/" + std::to_string(b) + ".js";
        written.emplace_back(name, put_site_file(files, name, out));
    }
}

// The versions to index, read in order: each with its place and its
// folded fields; false where the store said no.
template <typename Take>
bool each_version(sqlite3* db, const std::unordered_map<long long, std::size_t>& seq_of, std::string* fields, Take&& take) {
    Rows s(db, kVersionsToIndex);
    std::uint32_t place = 0;
    while (s.next()) {
        if (!seq_of.count(s.integer(1))) continue;
        for (int k = 0; k < 4; ++k) fields[k] = folded(s.text(2 + k));
        take(place++, s.integer(0), s.integer(1));
    }
    return !s.failed;
}

// Indexes the versions no segment holds into segment `id`; false where
// the store said no. Its files' sums and its versions' places go in the store.
bool write_segment(SiteFiles& files, sqlite3* db, const std::unordered_map<long long, std::size_t>& seq_of, long long id,
                   Segment& segment) {
    const std::string folder = std::to_string(id);
    std::vector<std::pair<std::string, std::string>> written;  // name, sum
    std::string fields[4];
    KeySet set;
    std::vector<Posting> postings;  // while one pass holds them all
    bool kept = true;
    std::size_t entries = 0;
    // (Kept in the store once every pass has read the versions.)
    std::vector<std::pair<long long, long long>> placed;  // version, message
    std::uint32_t versions = 0;
    const bool read = each_version(db, seq_of, fields, [&](std::uint32_t place, long long version, long long message) {
        placed.emplace_back(version, message);
        version_keys(set, fields, 1, 1, 0);
        entries += set.found.size();
        if (kept && entries <= kPassEntries) {
            for (const auto& [key, at] : set.found) postings.push_back(Posting::of(key, place, at));
        } else if (kept) {
            kept = false;
            std::vector<Posting>().swap(postings);
        }
        versions = place + 1;
    });
    if (!read) return false;
    if (versions == 0) return true;
    segment.id = id;
    segment.versions = versions;
    std::size_t buckets = 1;
    while (buckets < kMostBuckets && buckets * kBucketEntries < entries) buckets *= 2;
    segment.buckets = static_cast<long long>(buckets);
    const std::size_t passes = kept ? 1 : std::min(buckets, entries / kPassEntries + 1);
    for (std::size_t pass = 0; pass < passes; ++pass) {
        if (!kept) {
            const bool again = each_version(db, seq_of, fields, [&](std::uint32_t place, long long, long long) {
                version_keys(set, fields, buckets, passes, pass);
                for (const auto& [key, at] : set.found) postings.push_back(Posting::of(key, place, at));
            });
            if (!again) return false;
        }
        write_postings(files, folder, postings, buckets, passes, pass, written);
    }
    Rows place(db, "INSERT OR REPLACE INTO site_index(version, message, segment, place) VALUES(?1, ?2, ?3, ?4)");
    for (std::size_t k = 0; k < placed.size(); ++k) {
        place.bind(1, placed[k].first).bind(2, placed[k].second).bind(3, id).bind(4, static_cast<long long>(k));
        place.next();
    }
    Rows named(db, "INSERT OR REPLACE INTO site_index_files(name, sum, segment) VALUES(?1, ?2, ?3)");
    for (const auto& [name, sum] : written) {
        named.bind(1, name).bind(2, sum).bind(3, id);
        named.next();
    }
    Rows kept_segment(db, "INSERT OR REPLACE INTO site_index_segments(segment, versions, buckets) VALUES(?1, ?2, ?3)");
    kept_segment.bind(1, id).bind(2, segment.versions).bind(3, segment.buckets);
    kept_segment.next();
    return !place.failed && !named.failed && !kept_segment.failed;
}

// The segments the store knows, where every file of theirs is in the
// folder and they are few enough to keep; otherwise none (all are made
// again). `next` is the number the next segment takes.
bool kept_segments(SiteFiles& files, sqlite3* db, std::vector<Segment>& segments, long long& next) {
    segments.clear();
    next = 0;
    {
        Rows s(db, "SELECT segment, versions, buckets FROM site_index_segments ORDER BY segment");
        while (s.next()) segments.push_back(Segment{s.integer(0), s.integer(1), s.integer(2)});
        if (s.failed) return false;
    }
    if (!segments.empty()) next = segments.back().id + 1;
    std::vector<std::pair<std::string, std::string>> named;
    {
        Rows s(db, "SELECT name, sum FROM site_index_files ORDER BY name");
        while (s.next()) named.emplace_back(s.text(0), s.text(1));
        if (s.failed) return false;
    }
    bool whole = !segments.empty() && segments.size() < kMostSegments;
    for (const auto& file : named) whole = whole && files.there.count(file.first) > 0;
    if (whole) {
        for (const auto& [name, sum] : named) keep_site_file(files, name, sum);
        return true;
    }
    segments.clear();
    // Made anew into a folder that holds no segment: numbered from 0 again,
    // as a site never written in segments is.
    const auto in_segment = [](const std::string& name) {
        return name.size() > 4 && name.compare(0, 4, "s/i/") == 0 && name[4] >= '0' && name[4] <= '9';
    };
    if (std::none_of(files.there.begin(), files.there.end(), in_segment)) next = 0;
    return run_site_sql(db, "DELETE FROM site_index; DELETE FROM site_index_segments; DELETE FROM site_index_files;");
}

// Each message's line of results, a file a chunk of them, by room: a
// room's chunks are named by its key and counted from its first message,
// so messages new in one room move no other room's lines. Answers the
// runs of the archive's order that are one room's: where each begins, as
// varints of the steps, and their names.
void write_result_lines(SiteFiles& files, const SiteModel& model, std::string& starts, std::string& names) {
    std::map<std::string, int> runs_of;  // a room met again after another (not in the archive's order): a run of its own
    std::size_t last_start = 0;
    // (A message in no thread, one of a loop of replies, in a run of no room.)
    const auto room_of = [&](std::size_t k) {
        const long long t = model.messages[k].thread;
        return t < 0 ? -1 : model.threads[static_cast<std::size_t>(t)].room;
    };
    const std::string no_room = "none";
    for (std::size_t begin = 0; begin < model.messages.size();) {
        const long long room = room_of(begin);
        std::size_t end = begin;
        while (end < model.messages.size() && room_of(end) == room) ++end;
        const std::string& key = room < 0 ? no_room : model.rooms[static_cast<std::size_t>(room)].key;
        const int again = runs_of[key]++;
        const std::string name = key.substr(0, 2) + "/" + key + (again ? "x" + std::to_string(again) : "");
        put_varint(starts, begin - last_start);
        last_start = begin;
        if (!names.empty()) names += ',';
        js_string(names, name);
        for (std::size_t c = 0; begin + c * kResultChunk < end; ++c) {
            const std::string file = name + "-" + std::to_string(c);
            std::string out = "talvernIndex.messages(\"" + file + "\", [";
            for (std::size_t k = begin + c * kResultChunk; k < std::min(end, begin + (c + 1) * kResultChunk); ++k) {
                const SiteMessage& m = model.messages[k];
                out += k == begin + c * kResultChunk ? "\n[" : ",\n[";
                js_string(out, m.message_id);
                out += ',';
                js_string(out, m.page + "#m-" + m.key);
                out += ',';
                js_string(out, (m.date.empty() ? "" : m.date + " " + m.time + " ") + "No." + m.number + " " + m.title + "  " + m.handle);
                out += ']';
            }
            put_site_file(files, "s/i/r/" + file + ".js", out + "\n]);\n");
        }
        begin = end;
    }
}

// meta.js: the segments and each place's message in the archive's order
// (0 for a version gone, else one more than the step from the last
// message given, zigzag: 2n for n ahead, 2n - 1 for n back).
bool write_meta(SiteFiles& files, sqlite3* db, const std::vector<Segment>& segments,
                const std::unordered_map<long long, std::size_t>& seq_of, const std::string& starts, const std::string& names) {
    std::string out = "talvernIndex.meta({chunk:" + std::to_string(kResultChunk) + ", runs:\"" + starts + "\", runNames:[" + names +
                      "], segments:[";
    Rows s(db, "SELECT place, message FROM site_index WHERE segment = ?1 ORDER BY place");
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& g = segments[k];
        std::vector<long long> seqs(static_cast<std::size_t>(g.versions), -1);
        s.bind(1, g.id);
        while (s.next()) {
            const auto seq = seq_of.find(s.integer(1));
            const auto place = static_cast<std::size_t>(s.integer(0));
            if (seq != seq_of.end() && place < seqs.size()) seqs[place] = static_cast<long long>(seq->second);
        }
        if (s.failed) return false;
        std::string steps;
        long long last = 0;
        for (const long long seq : seqs) {
            if (seq < 0) {
                put_varint(steps, 0);
                continue;
            }
            const long long step = seq - last;
            put_varint(steps, (step >= 0 ? 2 * static_cast<std::uint64_t>(step) : 2 * static_cast<std::uint64_t>(-step) - 1) + 1);
            last = seq;
        }
        out += k ? ",\n" : "\n";
        out += "{id:" + std::to_string(g.id) + ", buckets:" + std::to_string(g.buckets) + ", versions:" + std::to_string(g.versions) +
               ", seqs:\"" + steps + "\"}";
    }
    put_site_file(files, "s/i/meta.js", out + "\n]});\n");
    return true;
}

}  // namespace

bool write_search_data(SiteFiles& files, const SiteModel& model, sqlite3* db) {
    if (!run_site_sql(db, kIndexTables)) return false;
    std::unordered_map<long long, std::size_t> seq_of;
    for (std::size_t k = 0; k < model.messages.size(); ++k) seq_of[model.messages[k].id] = k;
    std::vector<Segment> segments;
    long long next = 0;
    if (!kept_segments(files, db, segments, next)) return false;
    Segment made{};
    if (!write_segment(files, db, seq_of, next, made)) return false;
    if (made.versions > 0) segments.push_back(made);
    std::string starts, names;
    write_result_lines(files, model, starts, names);
    return write_meta(files, db, segments, seq_of, starts, names);
}

}  // namespace talvern
