/*
 * Steps a linear congruential generator from the seed, each number choosing the next piece, until
 * the log reaches its size; the last piece stays whole, so the log may run over.
 */
#include "support/random_log.h"

namespace talvern_test {

std::string random_log(unsigned seed, std::size_t size, const LogPieces& pieces) {
    std::string log;
    unsigned x = seed * 2654435761u + 1;
    while (log.size() < size) {
        x = x * 1103515245u + 12345u;
        const unsigned pick = (x >> 8) % 40;
        // Picks are 0 to 39: 38 fragments or more leave no letter runs, 40 or more nothing but
        // fragments.
        if (pick < pieces.fragments.size()) {
            const std::string& fragment = pieces.fragments[pick];
            if (fragment == "\x1a" && (x >> 20) % pieces.ctrl_z_rarity) continue;
            log += fragment;
        } else if (pick < 38) {
            // Pick 30 gives a run of 'e', as 30 % 26 is 4; `run_max` must not be 0.
            log.append(1 + (x >> 16) % pieces.run_max, static_cast<char>('a' + pick % 26));
            log += pieces.run_end;
        } else if (pick == 38) {
            log += pieces.rare;
        } else {
            log += pieces.long_piece(x);
        }
    }
    return log;
}

}  // namespace talvern_test
