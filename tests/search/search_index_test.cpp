#include "search/search_index.h"

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fold/fold.h"

namespace talvern {
namespace {

std::string utf8(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string fold(const std::string& text) {
    std::vector<char> out(fold_room(text.size()));
    return std::string(out.data(), fold_text(text.data(), text.size(), out.data(), out.size()));
}

struct Version {
    std::string title, handle, writer, body;
};

// An archive's store in memory with its index.
struct Store {
    sqlite3* db = nullptr;
    SearchIndex index;
    std::map<std::int64_t, Version> versions;

    Store() {
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        EXPECT_TRUE(create_search_index(db)) << sqlite3_errmsg(db);
        EXPECT_TRUE(open_search_index(index, db)) << sqlite3_errmsg(db);
        index.texts_context = this;
        index.texts_of = [](void* context, std::int64_t id, SearchTexts& texts) {
            const auto& kept = static_cast<Store*>(context)->versions;
            const auto it = kept.find(id);
            if (it == kept.end()) return false;
            texts = {it->second.title, it->second.handle, it->second.writer, it->second.body};
            return true;
        };
    }
    ~Store() {
        close_search_index(index);
        sqlite3_close(db);
    }
    static TextSpan span(const std::string& s) { return TextSpan{s.data(), s.size()}; }
    static SearchFields fields(const Version& v) { return {span(v.title), span(v.handle), span(v.writer), span(v.body)}; }
    // In place of the version's texts where it has some.
    void put(std::int64_t id, const Version& v) {
        if (versions.count(id)) remove(id);
        ASSERT_TRUE(put_search_version(index, id, fields(v))) << sqlite3_errmsg(db);
        versions[id] = v;
        ASSERT_TRUE(write_search_chars(index)) << sqlite3_errmsg(db);
    }
    void remove(std::int64_t id) {
        ASSERT_TRUE(remove_search_version(index, id, fields(versions.at(id)))) << sqlite3_errmsg(db);
        versions.erase(id);
        ASSERT_TRUE(write_search_chars(index)) << sqlite3_errmsg(db);
    }
    std::vector<std::int64_t> search(const std::vector<std::string>& words) {
        Query q;
        for (const std::string& w : words) q.words[q.count++] = {w.data(), w.size()};
        std::vector<std::int64_t> got;
        const SearchResult r = search_versions(
            index, q,
            [](void* c, std::int64_t v) {
                static_cast<std::vector<std::int64_t>*>(c)->push_back(v);
                return true;
            },
            &got);
        EXPECT_EQ(r, SearchResult::ok) << sqlite3_errmsg(db);
        return got;
    }
    // What a plain scan of every folded text finds.
    std::vector<std::int64_t> scan(const std::vector<std::string>& words) const {
        std::vector<std::int64_t> found;
        for (const auto& [id, v] : versions) {
            const std::string fields[4] = {fold(v.title), fold(v.handle), fold(v.writer), fold(v.body)};
            bool all = true;
            for (const std::string& w : words) {
                const std::string f = fold(w);
                bool in = false;
                for (const std::string& field : fields) in = in || field.find(f) != std::string::npos;
                all = all && in;
            }
            if (all) found.push_back(id);
        }
        return found;
    }
};

// A few hundred characters that Japanese text is made of, and forms the
// fold joins: hiragana, katakana, kanji, half-width katakana with their
// voiced marks, ASCII and full-width letters, code page 932's pairs.
std::vector<std::string> alphabet() {
    std::vector<std::string> a;
    for (std::uint32_t cp = 0x3041; cp <= 0x3093; ++cp) a.push_back(utf8(cp));
    for (std::uint32_t cp = 0x30A1; cp <= 0x30F6; cp += 2) a.push_back(utf8(cp));
    for (std::uint32_t cp = 0x4E00; cp < 0x4E00 + 120 * 7; cp += 7) a.push_back(utf8(cp));
    for (std::uint32_t cp = 0xFF66; cp <= 0xFF9F; ++cp) a.push_back(utf8(cp));
    for (char c : std::string("RPGrpgab \"")) a.push_back(std::string(1, c));
    a.push_back(std::string(1, '\0'));  // a text goes on past it
    for (std::uint32_t cp : {0xFF32u, 0xFF50u, 0xFF47u, 0x3000u, 0x301Cu, 0xFF5Eu, 0x2212u, 0xFF0Du, 0x2016u,
                             0x2225u, 0x2014u, 0x2015u, 0x3099u, 0x309Bu, 0x3002u, 0x3001u})
        a.push_back(utf8(cp));
    return a;
}

std::string random_text(std::mt19937& random, const std::vector<std::string>& a, std::size_t most) {
    // Skewed towards the first characters, as prose is, so that words of
    // up to six characters are found in more than one text.
    std::geometric_distribution<std::size_t> which(0.02);
    std::string s;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, most)(random);
    for (std::size_t k = 0; k < n; ++k) s += a[which(random) % a.size()];
    return s;
}

// A word of 1 to 6 characters: mostly from a text (its characters as
// written, so its fold may be shorter), else drawn at random.
std::string random_word(std::mt19937& random, const std::vector<std::string>& a, const Store& store) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 6)(random);
    if (random() % 4 != 0 && !store.versions.empty()) {
        auto it = store.versions.begin();
        std::advance(it, random() % store.versions.size());
        const std::string& body = it->second.body;
        std::vector<std::size_t> starts;
        for (std::size_t b = 0; b < body.size(); ++b) {
            if ((static_cast<unsigned char>(body[b]) & 0xC0) != 0x80) starts.push_back(b);
        }
        if (starts.size() >= length) {
            const std::size_t first = random() % (starts.size() - length + 1);
            const std::size_t end = first + length < starts.size() ? starts[first + length] : body.size();
            const std::string w = body.substr(starts[first], end - starts[first]);
            // No word holds U+0000 (a search refuses it).
            if (w.find('\0') == std::string::npos) return w;
        }
    }
    std::string w;
    for (std::size_t k = 0; k < length; ++k) {
        const std::string& c = a[random() % a.size()];
        w += c == std::string(1, '\0') ? a[0] : c;
    }
    return w;
}

TEST(SearchIndex, AnswersWhatAScanOfTheFoldedTextsFinds) {
    const std::vector<std::string> a = alphabet();
    std::mt19937 random(20270103);
    Store store;
    for (std::int64_t id = 1; id <= 600; ++id) {
        store.put(id, {random_text(random, a, 12), random_text(random, a, 4), random_text(random, a, 3),
                       random_text(random, a, 160)});
    }
    const auto check = [&](int rounds) {
        std::size_t found = 0;
        std::set<std::size_t> lengths;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::string> words;
            const int count = round % 5 == 0 ? 2 + round % 2 : 1;
            for (int k = 0; k < count; ++k) words.push_back(random_word(random, a, store));
            const std::vector<std::int64_t> want = store.scan(words);
            ASSERT_EQ(store.search(words), want) << words[0] << (count > 1 ? " " + words[1] : "");
            found += !want.empty();
            std::size_t length = 0;
            for (char c : fold(words[0])) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (!want.empty()) lengths.insert(length);
        }
        // The draw reaches found words of every length, not only misses.
        EXPECT_GT(found, static_cast<std::size_t>(rounds) / 2);
        EXPECT_EQ(lengths.size(), 6u);
    };
    check(400);
    // Versions replaced and removed: the index follows.
    for (std::int64_t id = 1; id <= 600; id += 3) store.put(id, {"", "", "", random_text(random, a, 80)});
    for (std::int64_t id = 2; id <= 600; id += 5) store.remove(id);
    check(300);
}

// One character's versions over many chunks: ids removed at a chunk's
// start, in its middle and at the end, given out again, and put in one
// write with ids of their own.
TEST(SearchIndex, OneCharacterOverManyChunks) {
    Store store;
    std::set<std::int64_t> want;
    const auto put = [&](std::int64_t id) {
        store.put(id, {"", "", "", "\u306E" + std::to_string(id)});
        want.insert(id);
    };
    for (std::int64_t id = 1; id <= 5000; ++id) put(id * 3);
    EXPECT_EQ(store.search({"\u306E"}), std::vector<std::int64_t>(want.begin(), want.end()));
    for (const std::int64_t id : {3, 6, 3000, 3003, 7500, 14997, 15000}) {
        store.remove(id);
        want.erase(id);
    }
    EXPECT_EQ(store.search({"\u306E"}), std::vector<std::int64_t>(want.begin(), want.end()));
    // Put again below the last, below the first, and new ones in one write.
    for (const std::int64_t id : {1, 3000, 7501, 15000, 15001, 20000}) {
        const Version v{"", "", "", "\u306E"};
        ASSERT_TRUE(put_search_version(store.index, id, Store::fields(v)));
        store.versions[id] = v;
        want.insert(id);
    }
    ASSERT_TRUE(write_search_chars(store.index));
    EXPECT_EQ(store.search({"\u306E"}), std::vector<std::int64_t>(want.begin(), want.end()));
    EXPECT_EQ(store.search({"\u306E", "3003"}), std::vector<std::int64_t>{});
    EXPECT_EQ(store.search({"\u306E", "7"}), store.scan({"\u306E", "7"}));
}

// An add puts thousands of versions before it commits: what the index
// notes of their characters is written whenever it passes its bound, between
// puts and removals of versions noted or written already.
TEST(SearchIndex, CharactersWrittenAsTheyPassTheirBound) {
    const std::vector<std::string> a = alphabet();
    std::mt19937 random(20270104);
    Store store;
    store.index.chars_most = 97;
    const auto put = [&](std::int64_t id, const Version& v) {
        ASSERT_TRUE(put_search_version(store.index, id, Store::fields(v))) << sqlite3_errmsg(store.db);
        store.versions[id] = v;
        EXPECT_LE(store.index.chars_noted, store.index.chars_most + 200);
    };
    const auto remove = [&](std::int64_t id) {
        ASSERT_TRUE(remove_search_version(store.index, id, Store::fields(store.versions.at(id))));
        store.versions.erase(id);
    };
    for (std::int64_t id = 1; id <= 400; ++id) put(id, {"", random_text(random, a, 4), "", random_text(random, a, 60)});
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.db, "SELECT count(*) FROM search_chars", -1, &rows, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int64(rows, 0), 0) << "nothing written before the end";
    sqlite3_finalize(rows);
    // Removed long after their write, and just after their put; ids given
    // out again below the last.
    for (std::int64_t id = 3; id <= 400; id += 7) remove(id);
    for (std::int64_t id = 401; id <= 500; ++id) {
        put(id, {"", "", "", random_text(random, a, 60)});
        if (id % 3 == 0) remove(id);
    }
    for (std::int64_t id = 10; id <= 400; id += 7) put(id, {"", "", "", random_text(random, a, 60)});
    ASSERT_TRUE(write_search_chars(store.index));
    for (const std::string& c : a) {
        if (c == std::string(1, '\0')) continue;
        EXPECT_EQ(store.search({c}), store.scan({c})) << c;
    }
}

TEST(SearchIndex, FieldsAndTheirEnds) {
    Store store;
    store.put(1, {"\uFF32\uFF30\uFF27\u306E\u8A71", "\uFF8A\uFF9F\uFF78", "ABC01234", "\u6F22"});
    store.put(2, {"rpg", "", "", "x"});
    store.put(3, {"", "", "", ""});
    store.put(5, {"", "", "", std::string("z\0", 2) + "\u9375\u672B"});
    const struct {
        std::vector<std::string> words;
        std::vector<std::int64_t> want;
    } cases[] = {
        {{"RPG"}, {1, 2}},
        {{"\u8A71"}, {1}},                 // the last character of a field
        {{"\u306E\u8A71"}, {1}},           // its last two
        {{"\u30D1\u30AF"}, {1}},           // ﾊﾟｸ as パク
        {{"\u30CF"}, {}},                  // ﾊﾟ is パ, no ハ
        {{"abc01234"}, {1}},
        {{"\u8A71\u30D1"}, {}},            // across fields: no
        {{"g\u306E"}, {1}},
        {{"\u2126"}, {}},                  // no word finds the fields' ends
        {{"\u212B"}, {}},
        {{"\u212B\u212B"}, {}},
        {{"\u6F22", "rpg"}, {1}},           // words in different fields of one version
        {{"x", "\u6F22"}, {}},
        {{"\u9375"}, {5}},                 // after a U+0000
        {{"\u9375\u672B"}, {5}},
        {{"\u672B", "z"}, {5}},
        {{"z\u9375"}, {}},                // no word spans it
    };
    for (const auto& c : cases) EXPECT_EQ(store.search(c.words), c.want) << c.words[0];
    // A store's own SQL puts rows through search_field as put does.
    ASSERT_TRUE(add_search_field_function(store.db));
    ASSERT_EQ(sqlite3_exec(store.db,
                           "INSERT INTO search_text(rowid, title, handle, writer, body) VALUES (4, "
                           "search_field('\xEF\xBC\xB2\xEF\xBC\xB0\xEF\xBC\xA7'), search_field(NULL), search_field(''), "
                           "search_field('\xE6\xBC\xA2'))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    store.versions[4] = {"\uFF32\uFF30\uFF27", "", "", "\u6F22"};
    note_search_chars(store.index, 4, Store::fields(store.versions[4]), true);
    ASSERT_TRUE(write_search_chars(store.index));
    EXPECT_EQ(store.search({"rpg"}), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(store.search({"\u6F22", "g"}), (std::vector<std::int64_t>{1, 4}));
    Query none;
    EXPECT_EQ(search_versions(store.index, none, nullptr, nullptr), SearchResult::no_word);
}

}  // namespace
}  // namespace talvern
