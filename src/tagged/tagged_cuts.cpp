// The cuts of a tagged file, at "#S" line starts.
#include "tagged/tagged_cuts.h"

#include <cstring>

namespace talvern {

namespace {

// Answers where in `bytes` the first LF lies that a line "#S" (with LF
// or CR LF) follows whole, or -1.
long find_frame_start(const std::uint8_t* bytes, std::size_t n) {
    for (const std::uint8_t* lf = bytes; lf < bytes + n; ++lf) {
        lf = static_cast<const std::uint8_t*>(std::memchr(lf, 0x0A, static_cast<std::size_t>(bytes + n - lf)));
        if (!lf) return -1;
        const std::size_t left = static_cast<std::size_t>(bytes + n - lf);
        if (left >= 4 && lf[1] == '#' && lf[2] == 'S' && (lf[3] == 0x0A || (left >= 5 && lf[3] == 0x0D && lf[4] == 0x0A))) {
            return static_cast<long>(lf - bytes);
        }
    }
    return -1;
}

// Answers the first "#S" line's start at `from` or behind it (within the
// search), or -1.
long long next_cut(const TaggedClaims& claims, long long from, std::uint8_t* block, std::size_t block_bytes) {
    const FileSource& file = claims.file;
    const long long limit = from + kTaggedCutSearch < file.end ? from + kTaggedCutSearch : file.end;
    // From the LF before `from` on, in blocks that overlap by the four bytes
    // a LF "#S" CR LF can straddle.
    for (long long at = from - 1; at < limit;) {
        const long long left = file.end - at;
        const std::size_t want = left < static_cast<long long>(block_bytes) ? static_cast<std::size_t>(left) : block_bytes;
        const long got = file.read_at(file.context, block, want, at);
        if (got <= 0) return -1;
        const long found = find_frame_start(block, static_cast<std::size_t>(got));
        if (found >= 0) return at + found + 1;
        if (got <= 4 || at + got >= file.end) return -1;
        at += got - 4;
    }
    return -1;
}

}  // namespace

TaggedClaims make_tagged_claims(const FileSource& file, std::size_t part_bytes) {
    return TaggedClaims{file, static_cast<long long>(part_bytes), 0, file.start};
}

TaggedPart claim_tagged_part(TaggedClaims& claims, std::uint8_t* block, std::size_t block_bytes) {
    TaggedPart part{claims.next_part, claims.next_start, claims.file.end, true};
    const long long nominal = claims.next_start + claims.part_bytes;
    if (nominal < claims.file.end) {
        const long long cut = next_cut(claims, nominal, block, block_bytes);
        if (cut > 0) {
            part.end = cut;
            part.last = false;
        }
    }
    ++claims.next_part;
    claims.next_start = part.end;
    return part;
}

}  // namespace talvern
