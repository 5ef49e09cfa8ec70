// Finding cuts: a forum heading's two lines read in windows of the file.
#include "convert/part_cuts.h"

#include <cstring>

#include "convert/resume_point.h"
#include "filter/heading_capture.h"

namespace talvern {

namespace {

// A cut is a resume point; its two lines are looked for this far back.
constexpr std::size_t kLookBack = 2 * (kLongestResumeLine + 1) + 2;
// The search reads this much first (most cuts lie in the first read), and
// a whole block at a time after that.
constexpr std::size_t kSearchBytes = std::size_t{16} * 1024;
static_assert(kSearchBytes > kLookBack && kSearchBytes <= kPartReadBytes, "search reads must move on");
// A log with no cut this far behind the first part's nominal end is
// converted as one stream: it has few forum headings or none, and looking
// further would only read it twice.
constexpr long long kFirstSearchBytes = 4ll << 20;

// Finds the first cut at or after `from`, reading from `from - kLookBack`
// on, up to `limit`, into `block` of `block_bytes`, and no byte at or past
// `read_end` (a cut before it lies whole before it). Where none comes before
// the end of the log, the limit or `read_end`, or the file turns out
// shorter, the part runs to the end (and meets the file's new end itself);
// a failed read ends the input where it failed.
Cut find_cut(std::uint8_t* block, std::size_t block_bytes, const FileSource& file, long long from, long long limit,
             long long read_end) {
    long long window = from - static_cast<long long>(kLookBack);
    if (window < file.start) window = file.start;
    const long long stop = read_end < file.end ? read_end : file.end;
    std::size_t read_bytes = kSearchBytes < block_bytes ? kSearchBytes : block_bytes;
    for (;; read_bytes = block_bytes) {
        const long long left = stop - window;
        if (left <= 0 || window > limit) return Cut{file.end, {}, 0, false};
        const std::size_t want = left < static_cast<long long>(read_bytes) ? static_cast<std::size_t>(left) : read_bytes;
        const long got = file.read_at(file.context, block, want, window);
        if (got < 0) return Cut{window, {}, static_cast<int>(-got), false};
        const std::uint8_t* start = block;
        const std::uint8_t* end = start + got;
        // A forum heading's opening behind an LF; its cut lies behind its
        // own LF. Only cuts whose two lines lie whole in this window count:
        // the next window starts kLookBack before this one's end.
        const std::uint8_t* p = start + 1;
        while (p < end) {
            const auto* dash = static_cast<const std::uint8_t*>(
                std::memchr(p, kForumHeadingOpening[0], static_cast<std::size_t>(end - p)));
            if (!dash) break;
            p = dash + 1;
            if (dash[-1] != 0x0A || dash + 1 >= end || dash[1] != kForumHeadingOpening[1]) continue;
            const std::size_t room = static_cast<std::size_t>(end - dash);
            const auto* lf = static_cast<const std::uint8_t*>(
                std::memchr(dash, 0x0A, room < kLongestResumeLine + 1 ? room : kLongestResumeLine + 1));
            if (!lf) continue;
            const long long cut = window + (lf + 1 - start);
            if (cut < from) continue;
            // The line before: from the LF before it, or the log's start.
            const std::uint8_t* before = dash - 1;
            const std::uint8_t* floor = start + (dash - 1 - start > static_cast<long>(kLongestResumeLine)
                                                     ? dash - 1 - start - static_cast<long>(kLongestResumeLine)
                                                     : 0);
            while (before > floor && before[-1] != 0x0A) --before;
            const bool found_start = (before > start && before[-1] == 0x0A) || (before == start && window == file.start);
            Cut found{cut, {}, 0, true};
            if (found_start && is_resume_point(before, dash, lf, found.state)) return found;
        }
        if (static_cast<std::size_t>(got) < want || window + got >= stop) return Cut{file.end, {}, 0, false};
        window += got - static_cast<long long>(kLookBack);
    }
}

// Where a part from `start` ends: at the first cut at or after `from`,
// looked for up to the log's end (for part 0, 4 MiB behind `from`).
Cut end_of_part(std::uint8_t* block, std::size_t block_bytes, const FileSource& file, long long part, long long start,
                long long from) {
    Cut end = find_cut(block, block_bytes, file, from, part == 0 ? from + kFirstSearchBytes : file.end, file.end);
    if (end.at < start) end.at = start;
    return end;
}

}  // namespace

Claims make_claims(const FileSource& file, std::size_t part_bytes) {
    return Claims{file, static_cast<long long>(part_bytes ? part_bytes : 1), 0, file.start, ConversionState{}};
}

Claim claim_next(Claims& claims, std::uint8_t* block) {
    Claim claim;
    claim.part = claims.next_part++;
    claim.start = claims.next_start;
    claim.state = claims.next_state;
    const long long from = claim.start + claims.part_bytes;
    claim.end = end_of_part(block, kPartReadBytes, claims.file, claim.part, claim.start, from);
    // Nothing is claimed behind the last part.
    claims.next_start = claim.end.found ? claim.end.at : claims.file.end;
    claims.next_state = claim.end.state;
    return claim;
}

Claim log_cell_part(const FileCells& cells, long long part, std::uint8_t* block, std::size_t block_bytes) {
    const FileSource& file = cells.file;
    Claim claim{part, file.start, ConversionState{}, Cut{}};
    if (part > 0) {
        const long long from = cell_start(cells, part);
        const long long to = cell_end(cells, part);
        const Cut own = find_cut(block, block_bytes, file, from, to, to);
        if (own.error) {
            const long long at = own.at > from ? own.at : from;
            claim.start = at;
            claim.end = Cut{at, {}, own.error, false};
            return claim;
        }
        if (!own.found || own.at >= to) {
            claim.start = to;
            claim.end = Cut{to, {}, 0, true};
            return claim;
        }
        claim.start = own.at;
        claim.state = own.state;
    }
    // The next cut is seldom more than a cell away: looked for a search's
    // first read at a time.
    const std::size_t step = block_bytes < kSearchBytes ? block_bytes : kSearchBytes;
    claim.end = end_of_part(block, step, file, part, claim.start, cell_end(cells, part));
    return claim;
}

}  // namespace talvern
