#include "fold/fold.h"

#include "base/cp932.h"
#include "base/utf8.h"

namespace talvern {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::size_t put(std::uint32_t cp, char* out) { return put_utf8(cp, reinterpret_cast<std::uint8_t*>(out)); }

// The pair (first, second), or null.
const FoldPair* find_pair(std::uint32_t first, std::uint32_t second) {
    std::size_t low = 0, high = kFoldPairCount;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const FoldPair& p = kFoldPairs[mid];
        if (p.first < first || (p.first == first && p.second < second)) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low < kFoldPairCount && kFoldPairs[low].first == first && kFoldPairs[low].second == second) return &kFoldPairs[low];
    return nullptr;
}

// One code point of a fold, after those before it: held back, joined with
// the one held where a pair says so, the one held written otherwise.
std::size_t take(Folder& f, std::uint32_t cp, bool may_join, char* out) {
    if (!f.holding) {
        f.held = cp;
        f.holding = true;
        return 0;
    }
    if (may_join) {
        if (const FoldPair* p = find_pair(f.held, cp)) {
            if (!(p->joined & kFoldMany)) {
                f.held = p->joined & kFoldCodePoint;
                return 0;
            }
            // A join that folds to several: all but the last written.
            const std::uint32_t* c = kFoldPool + (p->joined & kFoldCodePoint);
            const std::uint32_t length = p->joined >> kFoldLengthShift & kFoldLength;
            std::size_t w = 0;
            for (std::uint32_t k = 0; k + 1 < length; ++k) w += put(c[k], out + w);
            f.held = c[length - 1];
            return w;
        }
    }
    const std::size_t w = put(f.held, out);
    f.held = cp;
    return w;
}

// The length of the ill-formed bytes at `p` that one U+FFFD stands for:
// the longest start of a character there, at least one byte.
std::size_t ill_formed_length(const std::uint8_t* p, std::size_t n) {
    for (std::size_t k = n < 3 ? n : 3; k > 1; --k) {
        if (utf8_character(p, k).cut_off) return k;
    }
    return 1;
}

}  // namespace

FoldStep fold_some(Folder& folder, const char* in, std::size_t n, char* out, std::size_t cap, bool last) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(in);
    std::size_t i = 0, w = 0;
    while (i < n && cap - w >= kFoldRoom) {
        std::uint32_t cp;
        const Utf8Character c = utf8_character(p + i, n - i);
        if (c.length != 0) {
            cp = c.code_point;
            i += c.length;
        } else if (c.cut_off && !last) {
            break;  // the rest of it comes in the next step
        } else {
            cp = kReplacement;
            i += c.cut_off ? n - i : ill_formed_length(p + i, n - i);
        }
        const std::uint32_t e = fold_entry(cp);
        if (e == 0) {
            w += take(folder, cp, false, out + w);
        } else if (!(e & kFoldMany)) {
            w += take(folder, e & kFoldCodePoint, (e & kFoldJoins) != 0, out + w);
        } else {
            const std::uint32_t* f = kFoldPool + (e & kFoldCodePoint);
            const std::uint32_t length = e >> kFoldLengthShift & kFoldLength;
            w += take(folder, f[0], (e & kFoldJoins) != 0, out + w);
            for (std::uint32_t k = 1; k < length; ++k) w += take(folder, f[k], true, out + w);
        }
    }
    return {i, w};
}

std::size_t fold_end(Folder& folder, char* out, std::size_t cap) {
    if (!folder.holding || cap < 4) return 0;
    folder.holding = false;
    return put(folder.held, out);
}

std::size_t fold_text(const char* in, std::size_t n, char* out, std::size_t cap) {
    Folder folder;
    std::size_t read = 0, written = 0;
    char tail[2 * kFoldRoom];
    while (read < n) {
        // Near the end of `out`, through a buffer of its own: the fold may
        // still fit where a step's room does not.
        const bool near = cap - written < kFoldRoom;
        char* to = near ? tail : out + written;
        const FoldStep s = fold_some(folder, in + read, n - read, to, near ? sizeof tail : cap - written, true);
        if (near) {
            if (s.written > cap - written) return kFoldTooSmall;
            for (std::size_t k = 0; k < s.written; ++k) out[written + k] = tail[k];
        }
        read += s.read;
        written += s.written;
    }
    char last[4];
    const std::size_t end = fold_end(folder, last, sizeof last);
    if (end > cap - written) return kFoldTooSmall;
    for (std::size_t k = 0; k < end; ++k) out[written + k] = last[k];
    return written + end;
}

}  // namespace talvern
