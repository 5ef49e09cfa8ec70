// talvern_loggen SIZE [SEED [PROFILE [PROSE]]]: writes a synthetic capture
// log of exactly SIZE bytes (suffixes K, M, G allowed) to standard output.
// The same SIZE, SEED, PROFILE and PROSE give the same bytes.
//
// PROSE: a file of Shift-JIS sentences, one a line; the messages' text
// lines (and their quotes) are then drawn from it instead of the
// generator's own words, for a search index to meet real variety.
//
// PROFILE: "sessions" (the default) as below; "dense", a message header
// every few lines (messages of one to four short lines); "flat", no forum
// heading at all (one log-in, one forum entered by its menu, then rooms
// and messages to the end), so that nothing marks a place to cut.
//
// The log repeats what a session at the terminal leaves: log-in lines,
// forum and room headings, menus, prompts and typed commands, download
// notices, and runs of posted messages in both header layouts with their
// second header lines and Shift-JIS text (quotes, lines opening with "#",
// blank lines, now and then a NUL, a lone CR, a line over 1023 bytes, a
// deleted message). Lines end in CR LF, a few in LF alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    bool chance(unsigned percent) { return below(1000) < percent * 10; }
    bool permille(unsigned n) { return below(1000) < n; }
};

struct Word {
    const char* bytes;
    unsigned length;
};

const Word kWords[] = {
    {"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD", 10},  // こんにちは
    {"\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4\x82\xB2\x82\xB4\x82\xA2\x82\xDC\x82\xB7", 20},  // ありがとうございます
    {"\x82\xE6\x82\xEB\x82\xB5\x82\xAD\x82\xA8\x8A\xE8\x82\xA2\x82\xB5\x82\xDC\x82\xB7", 20},  // よろしくお願いします
    {"\x90\x56\x8D\xEC", 4},  // 新作
    {"\x83\x51\x81\x5B\x83\x80", 6},  // ゲーム
    {"\x8D\x55\x97\xAA", 4},  // 攻略
    {"\x83\x70\x83\x5C\x83\x52\x83\x93", 8},  // パソコン
    {"\x83\x81\x83\x82\x83\x8A", 6},  // メモリ
    {"\x91\x9D\x90\xDD", 4},  // 増設
    {"\x8A\xB4\x91\x7A", 4},  // 感想
    {"\x8E\xBF\x96\xE2", 4},  // 質問
    {"\x89\xF1\x93\x9A", 4},  // 回答
    {"\x89\xB9\x8A\x79", 4},  // 音楽
    {"\x8D\xA1\x93\xFA\x82\xCD", 6},  // 今日は
    {"\x96\xBE\x93\xFA", 4},  // 明日
    {"\x89\x4A\x82\xAA\x8D\x7E\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7", 16},  // 雨が降っています
    {"\x8A\x79\x82\xB5\x82\xDD\x82\xC5\x82\xB7", 10},  // 楽しみです
    {"\x82\xC6\x82\xB1\x82\xEB\x82\xC5", 8},  // ところで
    {"\x82\xC5\x82\xB7\x82\xCB", 6},  // ですね
    {"\x82\xC6\x8E\x76\x82\xA2\x82\xDC\x82\xB7", 10},  // と思います
    {"\x83\x7B\x83\x58", 4},  // ボス
    {"\x83\x5F\x83\x93\x83\x57\x83\x87\x83\x93", 10},  // ダンジョン
    {"\x83\x8C\x83\x78\x83\x8B", 6},  // レベル
    {"\x92\xCA\x90\x4D", 4},  // 通信
    {"\x83\x82\x83\x66\x83\x80", 6},  // モデム
    {"\x83\x74\x83\x8D\x83\x62\x83\x73\x81\x5B", 10},  // フロッピー
    {"\x83\x56\x83\x58\x83\x49\x83\x79", 8},  // シスオペ
    {"\x81\x41", 2},  // 、
    {"\x81\x42", 2},  // 。
    {"\x81\x40", 2},  // 　
    {"\xB6\xC0\xB6\xC5", 4},  // ｶﾀｶﾅ
    {"ABC", 3},
    {"9600bps", 7},
    {"\x81\x75", 2},  // 「
    {"\x81\x76", 2},  // 」
    {"\x81\x69\x8F\xCE\x81\x6A", 6},  // （笑）
    {" ", 1},
};
constexpr unsigned kWordCount = sizeof kWords / sizeof kWords[0];

const char* const kHandles[] = {
    "\x82\xE2\x82\xDC\x82\xBE",  // やまだ
    "\x82\xB7\x82\xB8\x82\xAB",  // すずき
    "\x82\xBD\x82\xC8\x82\xA9",  // たなか
    "GAMER",
    "\x83\x56\x83\x58\x83\x49\x83\x79\x81\x40",  // シスオペ　
};
const char* const kForums[] = {"FPCGAME", "FPC", "FMUSIC", "FBOOK9"};
const char kCrLf[] = "\r\n";

enum class Profile { sessions, dense, flat };

class Log {
public:
    Log(std::uint64_t size, std::uint64_t seed, Profile profile, std::vector<std::string> prose)
        : left_(size), random_{seed}, profile_(profile), prose_(std::move(prose)) {}

    void run() {
        while (left_ > 0) session();
        flush();
    }

private:
    void put(const char* bytes, std::size_t n) {
        if (n > left_) n = static_cast<std::size_t>(left_);
        buffer_.append(bytes, n);
        left_ -= n;
        if (buffer_.size() >= (1u << 20)) flush();
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void end_line() { put(random_.permille(20) ? "\n" : kCrLf); }
    void line(const char* text) {
        put(text);
        end_line();
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }

    // Shift-JIS text of about `length` bytes.
    void text(unsigned length) {
        std::string s;
        while (s.size() < length) {
            const Word& w = kWords[random_.below(kWordCount)];
            s.append(w.bytes, w.length);
        }
        if (random_.permille(3)) s[random_.below(static_cast<unsigned>(s.size()))] = '\0';
        if (random_.permille(3)) s.insert(random_.below(static_cast<unsigned>(s.size())), 1, '\r');
        put(s);
    }

    // A sentence of the prose, or the generator's text where there is none.
    void sentence(unsigned length) {
        if (prose_.empty()) {
            text(length);
        } else {
            put(prose_[random_.below(static_cast<unsigned>(prose_.size()))]);
        }
    }

    void number(unsigned value, int digits) {
        char s[16];
        std::snprintf(s, sizeof s, "%0*u", digits, value % (digits == 3 ? 1000u : 100000u));
        put(s);
    }

    void padded(const char* bytes, std::size_t width) {
        const std::size_t n = std::strlen(bytes);
        put(bytes, n);
        for (std::size_t i = n; i < width; ++i) put(" ", 1);
    }

    void header(unsigned n, bool layout4) {
        const char* handle = kHandles[random_.below(5)];
        char id[16];
        std::snprintf(id, sizeof id, "%c%c%c%05u", 'A' + random_.below(26), 'A' + random_.below(26),
                      'A' + random_.below(26), random_.below(100000));
        number(n, layout4 ? 5 : 3);
        put("/");
        number(n + random_.below(50), layout4 ? 5 : 3);
        put(layout4 ? " " : "   ");
        put(id);
        put("  ");
        padded(handle, 16);
        put(layout4 ? " " : "  ");
        const unsigned kind = random_.below(100);
        if (kind < 2) {
            put(" *\x94\xAD\x8C\xBE\x8E\xD2\x82\xAA\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD*");  // *発言者が削除しました*
        } else if (kind < 3) {
            put("SYSOP \x8D\xED\x8F\x9C");  // SYSOP 削除
        } else {
            if (kind < 30) put("Re:");
            text(8 + random_.below(30));
        }
        end_line();
        char date[64];
        std::snprintf(date, sizeof date, "       %02u/%02u/%02u %02u:%02u  ", 86 + random_.below(20) % 14,
                      1 + random_.below(12), 1 + random_.below(28), random_.below(24), random_.below(60));
        put(date);
        number(random_.below(40), layout4 ? 5 : 3);
        end_line();
    }

    void body() {
        const unsigned lines = profile_ == Profile::dense ? 1 + random_.below(4) : 6 + random_.below(26);
        for (unsigned i = 0; i < lines; ++i) {
            const unsigned kind = random_.below(100);
            if (kind < 8) {
                end_line();
            } else if (kind < 14) {
                put("> ");
                sentence(10 + random_.below(50));
                end_line();
            } else if (kind < 16) {
                put("#");
                text(10 + random_.below(40));
                end_line();
            } else if (kind < 17) {
                put("- ");
                text(10 + random_.below(30));
                end_line();
            } else {
                sentence(random_.permille(4) ? 1024 + random_.below(3000) : 16 + random_.below(70));
                end_line();
            }
        }
    }

    void session() {
        line("CCS \x83\x6C\x83\x62\x83\x67\x83\x8F\x81\x5B\x83\x4E\x82\xD6\x82\xE6\x82\xA4\x82\xB1\x82\xBB");  // CCS ネットワークへようこそ
        line("\x82\x68\x82\x63\x81\x46" "ABC01234");  // ＩＤ：
        const unsigned forums = 1 + random_.below(4);
        for (unsigned f = 0; f < forums && left_ > 0; ++f) {
            const char* forum = kForums[random_.below(4)];
            const bool layout4 = random_.below(3) == 0;
            put("CCS(N)>GO ");
            line(forum);
            if (profile_ != Profile::flat) {
                put("- ");
                put(forum);
                put("  MES(01):");
                text(8 + random_.below(12));
                line(" 96/05/12 -");
            }
            line("\x93\x64\x8E\x71\x89\xEF\x8B\x63 \x83\x81\x83\x6A\x83\x85\x81\x5B");  // 電子会議 メニュー
            const unsigned rooms = 1 + random_.below(3);
            for (unsigned r = 0; r < rooms && left_ > 0; ++r) {
                put("\x81\x7C\x89\xEF\x8B\x63\x8E\xBA ");  // －会議室
                number(r + 1, 3);
                put("  ");
                text(6 + random_.below(10));
                line("  \x94\xAD\x8C\xBE\x90\x94 120");  // 発言数
                line("\x81\x84MES 1");  // ＞MES 1
                const unsigned messages = 3 + random_.below(20);
                const unsigned first = random_.below(900);
                for (unsigned m = 0; m < messages && left_ > 0; ++m) {
                    header(first + m, layout4);
                    body();
                }
                if (random_.chance(20)) {
                    line("CCS(N)>DL 7");
                    line("\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x81\x46MAP.LZH");  // ファイル名：
                    line("\x81\x7C\x83\x5F\x83\x45\x83\x93\x83\x8D\x81\x5B\x83\x68\x8F\x49\x97\xB9\x81\x7C");  // －ダウンロード終了－
                }
                line(random_.chance(50) ? "CCS(N)>" : "\x81\x84SEND OK");  // ＞SEND OK
            }
            line("\x81\x84GO TOP");  // ＞GO TOP
        }
        line("CCS(N)>BYE");
    }

    std::uint64_t left_;
    Random random_;
    Profile profile_;
    std::vector<std::string> prose_;
    std::string buffer_;
};

std::uint64_t parse_size(const char* text) {
    char* end = nullptr;
    std::uint64_t n = std::strtoull(text, &end, 10);
    switch (*end) {
        case 'G': n <<= 10; [[fallthrough]];
        case 'M': n <<= 10; [[fallthrough]];
        case 'K': n <<= 10; break;
        default: break;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: talvern_loggen SIZE[K|M|G] [SEED [sessions|dense|flat [PROSE]]]\n");
        return 2;
    }
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    Profile profile = Profile::sessions;
    if (argc > 3 && std::strcmp(argv[3], "dense") == 0) profile = Profile::dense;
    if (argc > 3 && std::strcmp(argv[3], "flat") == 0) profile = Profile::flat;
    if (argc > 3 && profile == Profile::sessions && std::strcmp(argv[3], "sessions") != 0) {
        std::fprintf(stderr, "talvern_loggen: the profile is sessions, dense or flat\n");
        return 2;
    }
    std::vector<std::string> prose;
    if (argc > 4) {
        std::FILE* f = std::fopen(argv[4], "rb");
        if (!f) {
            std::fprintf(stderr, "talvern_loggen: cannot read %s\n", argv[4]);
            return 2;
        }
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
            if (n > 0) prose.emplace_back(line, n);
        }
        std::fclose(f);
    }
    Log(parse_size(argv[1]), seed, profile, std::move(prose)).run();
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
