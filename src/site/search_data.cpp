#include "site/search_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/cp932.h"
#include "base/utf8.h"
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

std::vector<std::uint32_t> code_points(const std::string& text) {
    std::vector<std::uint32_t> out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Character c = utf8_character(p + at, text.size() - at);
        if (c.length == 0) {
            out.push_back(0xFFFD);
            ++at;
        } else {
            out.push_back(c.code_point);
            at += c.length;
        }
    }
    return out;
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

// A field as the index keeps it, without the two characters that end it.
std::string field(const std::string& kept) {
    static const std::string end = "\xE2\x84\xAB\xE2\x84\xAB";
    if (kept.size() >= end.size() && kept.compare(kept.size() - end.size(), end.size(), end) == 0)
        return kept.substr(0, kept.size() - end.size());
    return kept;
}

constexpr std::size_t kTextSegmentBytes = std::size_t{256} * 1024;
constexpr std::size_t kResultChunk = 1000;
constexpr std::size_t kBucketEntries = 16384;
constexpr std::size_t kMostBuckets = 4096;

}  // namespace

bool write_search_data(SiteFiles& files, const SiteModel& model, sqlite3* db) {
    std::unordered_map<long long, std::size_t> seq_of;
    for (std::size_t k = 0; k < model.messages.size(); ++k) seq_of[model.messages[k].id] = k;
    struct Version {
        std::size_t seq;
        long long id;
        std::array<std::string, 4> fields;
    };
    std::vector<Version> versions;
    {
        Rows s(db, "SELECT v.message, s.rowid, s.title, s.handle, s.writer, s.body FROM search_text s "
                   "JOIN versions v ON v.id = s.rowid");
        while (s.next()) {
            const auto seq = seq_of.find(s.integer(0));
            if (seq == seq_of.end()) continue;
            Version v{seq->second, s.integer(1), {field(s.text(2)), field(s.text(3)), field(s.text(4)), field(s.text(5))}};
            versions.push_back(std::move(v));
        }
        if (s.failed) return false;
    }
    std::sort(versions.begin(), versions.end(),
              [](const Version& a, const Version& b) { return a.seq != b.seq ? a.seq < b.seq : a.id < b.id; });

    // Postings: key (UTF-8) to the versions holding it, each version once.
    std::map<std::string, std::vector<std::uint32_t>> postings;
    std::size_t entries = 0;
    std::vector<std::string> keys;
    for (std::size_t v = 0; v < versions.size(); ++v) {
        keys.clear();
        for (const std::string& f : versions[v].fields) {
            const std::vector<std::uint32_t> cps = code_points(f);
            for (std::size_t k = 0; k < cps.size(); ++k) {
                std::string key;
                std::uint8_t bytes[4];
                key.append(reinterpret_cast<const char*>(bytes), put_utf8(cps[k], bytes));
                keys.push_back(key);
                if (k + 1 < cps.size()) {
                    key.append(reinterpret_cast<const char*>(bytes), put_utf8(cps[k + 1], bytes));
                    keys.push_back(key);
                }
            }
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const std::string& key : keys) postings[key].push_back(static_cast<std::uint32_t>(v));
        entries += keys.size();
    }
    std::size_t buckets = 1;
    while (buckets < kMostBuckets && buckets * kBucketEntries < entries) buckets *= 2;
    std::vector<std::string> bucket_text(buckets);
    for (const auto& [key, list] : postings) {
        const std::vector<std::uint32_t> cps = code_points(key);
        std::string& out = bucket_text[key_hash(cps.data(), cps.size()) & (buckets - 1)];
        out += out.empty() ? "\n" : ",\n";
        js_string(out, key);
        out += ":\"";
        std::uint32_t last = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k) out += ',';
            out += base36(list[k] - last);
            last = list[k];
        }
        out += '"';
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        put_site_file(files, "s/i/p/" + std::to_string(b) + ".js",
                      "talvernIndex.postings(" + std::to_string(b) + ", {" + bucket_text[b] + "\n});\n");
    }
    // Texts, in segments of about kTextSegmentBytes.
    std::string meta_segments;
    std::string segment;
    std::size_t segment_count = 0;
    const auto flush = [&] {
        put_site_file(files, "s/i/t/" + std::to_string(segment_count) + ".js",
                      "talvernIndex.texts(" + std::to_string(segment_count) + ", [" + segment + "\n]);\n");
        ++segment_count;
        segment.clear();
    };
    for (std::size_t v = 0; v < versions.size(); ++v) {
        if (segment.empty()) meta_segments += (segment_count ? "," : "") + std::to_string(v);
        segment += segment.empty() ? "\n[" : ",\n[";
        segment += std::to_string(versions[v].seq);
        for (const std::string& f : versions[v].fields) {
            segment += ',';
            js_string(segment, f);
        }
        segment += ']';
        if (segment.size() >= kTextSegmentBytes) flush();
    }
    if (!segment.empty()) flush();
    // Each message's line of results.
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
    put_site_file(files, "s/i/meta.js",
                  "talvernIndex.meta({buckets:" + std::to_string(buckets) + ", versions:" + std::to_string(versions.size()) +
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
           "<p id=\"status\" role=\"status\" aria-live=\"polite\"></p>\n<ol id=\"results\"></ol>\n";
    end_page(out, frame);
    return out;
}

}  // namespace talvern
