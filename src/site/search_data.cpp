#include "site/search_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/cp932.h"
#include "base/utf8.h"
#include "fold/fold.h"
#include "fold/fold_table.h"
#include "site/html.h"
#include "site/rows.h"

namespace talvern {
namespace {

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

std::uint32_t key_hash(const std::uint32_t* cps, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < n; ++k) h = (h ^ cps[k]) * 16777619u;
    return h;
}

std::string base36(std::uint32_t v) {
    std::string s;
    do {
        s += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        v /= 36;
    } while (v);
    std::reverse(s.begin(), s.end());
    return s;
}

constexpr std::size_t kTextSegmentBytes = std::size_t{256} * 1024;
constexpr std::size_t kResultChunk = 1000;
constexpr std::size_t kBucketEntries = 16384;
constexpr std::size_t kMostBuckets = 4096;

// The versions in the archive's order (the model's, then each message's
// versions as added), read once for the texts and once for each pass of
// the postings.
const char kVersionsInOrder[] =
    "SELECT v.message, v.title, v.handle, m.user_id, v.text FROM versions v "
    "JOIN messages m ON m.id = v.message ORDER BY m.forum, m.room, m.number_value, m.number, m.date, m.time, m.id, v.id";

// A field folded as the command line's search folds it (the store keeps
// the texts as read; the index holds no copy of them).
std::string folded(const std::string& text) {
    std::string out(fold_room(text.size()), '\0');
    out.resize(fold_text(text.data(), text.size(), &out[0], out.size()));
    return out;
}

// A key: one character, or two in a row, in 64 bits: the first code
// point above, the second plus one below (0 for none). Keys in this order
// are in the order of their UTF-8 bytes.
using Key = std::uint64_t;

Key key_of(std::uint32_t first, std::uint32_t second, bool pair) {
    return (static_cast<Key>(first) << 22) | (pair ? second + 1 : 0);
}

std::uint32_t key_bucket_hash(Key key) {
    const std::uint32_t cps[2] = {static_cast<std::uint32_t>(key >> 22), static_cast<std::uint32_t>(key & 0x3FFFFF) - 1};
    return key_hash(cps, (key & 0x3FFFFF) ? 2 : 1);
}

std::string key_text(Key key) {
    std::string out;
    std::uint8_t bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), put_utf8(static_cast<std::uint32_t>(key >> 22), bytes));
    if (key & 0x3FFFFF) out.append(reinterpret_cast<const char*>(bytes), put_utf8(static_cast<std::uint32_t>(key & 0x3FFFFF) - 1, bytes));
    return out;
}

// The keys of a version's folded fields, each once: every character and
// every two in a row.
void version_keys(const std::array<std::string, 4>& fields, std::vector<Key>& keys) {
    keys.clear();
    for (const std::string& f : fields) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(f.data());
        std::size_t at = 0;
        std::uint32_t last = 0;
        bool has_last = false;
        while (at < f.size()) {
            const Utf8Character c = utf8_character(p + at, f.size() - at);
            const std::uint32_t cp = c.length == 0 ? 0xFFFD : c.code_point;
            at += c.length == 0 ? 1 : c.length;
            if (has_last) keys.push_back(key_of(last, cp, true));
            keys.push_back(key_of(cp, 0, false));
            last = cp;
            has_last = true;
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Postings held at once, at most: more are made in passes, each over the
// buckets of its own.
constexpr std::size_t kPassEntries = std::size_t{8} << 20;

// One pass's postings, as the files of its buckets: each key (UTF-8) to
// the versions that hold it, each bucket's keys in order.
void write_postings(SiteFiles& files, std::vector<std::pair<Key, std::uint32_t>>& postings, std::size_t buckets,
                    std::size_t passes, std::size_t pass) {
    std::sort(postings.begin(), postings.end());
    std::map<std::uint32_t, std::string> bucket_text;
    for (std::size_t b = pass; b < buckets; b += passes) bucket_text[static_cast<std::uint32_t>(b)];
    for (std::size_t k = 0; k < postings.size();) {
        const Key key = postings[k].first;
        std::string& out = bucket_text[key_bucket_hash(key) & static_cast<std::uint32_t>(buckets - 1)];
        out += out.empty() ? "\n" : ",\n";
        js_string(out, key_text(key));
        out += ":\"";
        std::uint32_t last = 0;
        for (std::size_t first = k; k < postings.size() && postings[k].first == key; ++k) {
            if (k != first) out += ',';
            out += base36(postings[k].second - last);
            last = postings[k].second;
        }
        out += '"';
    }
    for (const auto& [b, text] : bucket_text) {
        put_site_file(files, "s/i/p/" + std::to_string(b) + ".js",
                      "talvernIndex.postings(" + std::to_string(b) + ", {" + text + "\n});\n");
    }
}

// Each message's line of results, a file a chunk of them.
void write_result_lines(SiteFiles& files, const SiteModel& model) {
    for (std::size_t c = 0; c * kResultChunk < model.messages.size(); ++c) {
        std::string out = "talvernIndex.messages(" + std::to_string(c) + ", [";
        for (std::size_t k = c * kResultChunk; k < std::min(model.messages.size(), (c + 1) * kResultChunk); ++k) {
            const SiteMessage& m = model.messages[k];
            out += k == c * kResultChunk ? "\n[" : ",\n[";
            js_string(out, m.message_id);
            out += ',';
            js_string(out, m.page + "#m-" + m.key);
            out += ',';
            js_string(out, (m.date.empty() ? "" : m.date + " " + m.time + " ") + "No." + m.number + " " + m.title + "  " + m.handle);
            out += ']';
        }
        put_site_file(files, "s/i/r/" + std::to_string(c) + ".js", out + "\n]);\n");
    }
}

// While the postings fit in one pass, they are kept from the first read.
void keep_postings(const std::vector<Key>& keys, std::uint32_t v, std::size_t entries, bool& kept,
                   std::vector<std::pair<Key, std::uint32_t>>& postings) {
    if (kept && entries <= kPassEntries) {
        for (const Key key : keys) postings.emplace_back(key, v);
    } else if (kept) {
        kept = false;
        std::vector<std::pair<Key, std::uint32_t>>().swap(postings);
    }
}

}  // namespace

bool write_search_data(SiteFiles& files, const SiteModel& model, sqlite3* db) {
    std::unordered_map<long long, std::size_t> seq_of;
    for (std::size_t k = 0; k < model.messages.size(); ++k) seq_of[model.messages[k].id] = k;
    std::array<std::string, 4> fields;
    std::vector<Key> keys;
    // Reads the versions in order, giving each with its place among them;
    // false where the store said no.
    const auto each_version = [&](auto&& take) {
        Rows s(db, kVersionsInOrder);
        std::uint32_t v = 0;
        while (s.next()) {
            const auto seq = seq_of.find(s.integer(0));
            if (seq == seq_of.end()) continue;
            for (int k = 0; k < 4; ++k) fields[static_cast<std::size_t>(k)] = folded(s.text(1 + k));
            take(v++, seq->second);
        }
        return !s.failed;
    };
    // Texts, in segments of about kTextSegmentBytes; the postings counted.
    std::vector<std::pair<Key, std::uint32_t>> first_postings;  // kept while one pass holds them
    bool kept = true;
    std::string meta_segments, segment, seqs;
    std::size_t last_seq = 0, segment_count = 0, entries = 0, versions = 0;
    const auto flush = [&] {
        put_site_file(files, "s/i/t/" + std::to_string(segment_count) + ".js",
                      "talvernIndex.texts(" + std::to_string(segment_count) + ", [" + segment + "\n]);\n");
        ++segment_count;
        segment.clear();
    };
    const bool read = each_version([&](std::uint32_t v, std::size_t seq) {
        if (segment.empty()) meta_segments += (segment_count ? "," : "") + std::to_string(v);
        if (v) seqs += ',';
        seqs += base36(static_cast<std::uint32_t>(seq - (v ? last_seq : 0)));
        last_seq = seq;
        segment += segment.empty() ? "\n[" : ",\n[";
        segment += std::to_string(seq);
        for (const std::string& f : fields) {
            segment += ',';
            js_string(segment, f);
        }
        segment += ']';
        if (segment.size() >= kTextSegmentBytes) flush();
        version_keys(fields, keys);
        entries += keys.size();
        versions = v + 1;
        keep_postings(keys, v, entries, kept, first_postings);
    });
    if (!read) return false;
    if (!segment.empty()) flush();
    // Each version's message, by its place in the archive's order.
    put_site_file(files, "s/i/seqs.js", "talvernIndex.seqs(\"" + seqs + "\");\n");

    // Postings, in buckets by the key's hash.
    std::size_t buckets = 1;
    while (buckets < kMostBuckets && buckets * kBucketEntries < entries) buckets *= 2;
    const std::size_t passes = std::min(buckets, entries / kPassEntries + 1);
    for (std::size_t pass = 0; pass < passes; ++pass) {
        // (key, version) pairs, sorted: each key's versions in order.
        std::vector<std::pair<Key, std::uint32_t>> postings;
        if (passes == 1 && kept) {
            postings.swap(first_postings);
        } else {
            const bool again = each_version([&](std::uint32_t v, std::size_t) {
                version_keys(fields, keys);
                for (const Key key : keys) {
                    const std::uint32_t bucket = key_bucket_hash(key) & static_cast<std::uint32_t>(buckets - 1);
                    if (bucket % passes != pass) continue;
                    postings.emplace_back(key, v);
                }
            });
            if (!again) return false;
        }
        write_postings(files, postings, buckets, passes, pass);
    }
    write_result_lines(files, model);
    put_site_file(files, "s/i/meta.js",
                  "talvernIndex.meta({buckets:" + std::to_string(buckets) + ", versions:" + std::to_string(versions) +
                      ", chunk:" + std::to_string(kResultChunk) + ", segments:[" + meta_segments + "]});\n");
    return true;
}

std::string fold_script() {
    std::string out = "// The fold of the command line's search (Unicode ";
    out += kFoldUnicodeVersion;
    out += "), as its table holds it.\nvar talvernFold = {\nblockOf: [";
    for (std::size_t k = 0; k < kFoldBlockOfCount; ++k) out += (k ? "," : "") + std::to_string(kFoldBlockOf[k]);
    out += "],\nentries: [";
    for (std::size_t k = 0; k < kFoldBlockCount * kFoldBlockSize; ++k) out += (k ? "," : "") + std::to_string(kFoldEntries[k]);
    out += "],\npool: [";
    for (std::size_t k = 0; k < kFoldPoolSize; ++k) out += (k ? "," : "") + std::to_string(kFoldPool[k]);
    out += "],\npairs: [";
    for (std::size_t k = 0; k < kFoldPairCount; ++k) {
        out += (k ? "," : "") + std::to_string(kFoldPairs[k].first) + "," + std::to_string(kFoldPairs[k].second) + "," +
               std::to_string(kFoldPairs[k].joined);
    }
    out += "]\n};\n";
    return out;
}

std::string search_page() {
    static const char* const scripts[] = {"s/fold.js", "s/search.js"};
    std::string out;
    PageFrame frame{"検索", "", "", scripts, 2};
    begin_page(out, frame);
    out += "<h1>検索</h1>\n<form action=\"search.html\" method=\"get\" role=\"search\"><label for=\"q\">検索する語</label> "
           "<input id=\"q\" name=\"q\" type=\"search\"> <button type=\"submit\">検索</button></form>\n"
           "<noscript><p>このページの検索には JavaScript が要ります。ほかのページは JavaScript なしで読めます。</p></noscript>\n"
           "<p id=\"status\" role=\"status\" aria-live=\"polite\"></p>\n<ol id=\"results\"></ol>\n"
           "<nav id=\"pages\" aria-label=\"検索結果のページ\" class=\"pages\"></nav>\n";
    end_page(out, frame);
    return out;
}

}  // namespace talvern
