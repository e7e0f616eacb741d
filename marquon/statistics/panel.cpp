/*
 * Chooses a small set of alignment positions that separates pairs of groups. Each candidate's
 * separated pairs become a bitset indexed by pair_index. A greedy loop picks the candidate adding
 * the most unseen pairs, and a backward pass drops positions whose pairs the rest already
 * separate. The kept positions are reported with running counts, and pairs outside the union of
 * all candidates' bitsets are listed as untold.
 */
#include "statistics/panel.h"

#include <bitset>

namespace {

constexpr std::size_t kWordBits = 64;

// Number of set bits of a word.
std::size_t bits_of(std::uint64_t word) { return std::bitset<kWordBits>(word).count(); }

// Pairs of `a` that are not in `b`.
std::size_t count_outside(const TPairSet& a, const TPairSet& b) {
    std::size_t n = 0;
    // a and b must have the same number of words; choose_panel resizes every set to one word count
    // before calling this.
    for (std::size_t w = 0; w < a.size(); ++w) n += bits_of(a[w] & ~b[w]);
    return n;
}

// True when candidate a wins a tie against candidate b (both separating as many new pairs).
bool wins_tie(const TPanelCandidate& a, const TPanelCandidate& b) {
    if (a.q_value != b.q_value) return a.q_value < b.q_value;
    if (a.statistic != b.statistic) return a.statistic > b.statistic;
    return a.position < b.position;
}

}  // namespace

std::size_t pair_index(int a, int b, int groups) {
    // Pairs of the groups before a: (G-1) + (G-2) + ... + (G-a) = a(2G-a-1)/2.
    const auto ua = static_cast<std::size_t>(a), g = static_cast<std::size_t>(groups);
    // With groups = 4, pair (1, 3) is 1*(8-1-1)/2 + 1 = 4, after (0,1), (0,2), (0,3) and (1,2),
    // which take 0 to 3.
    return ua * (2 * g - ua - 1) / 2 + static_cast<std::size_t>(b - a - 1);
}

TPairSet separated_pairs(const TPanelCandidate& candidate) {
    const int groups = static_cast<int>(candidate.bases.size());
    const std::size_t pairs = static_cast<std::size_t>(groups) * (groups > 0 ? groups - 1 : 0) / 2;
    TPairSet set((pairs + kWordBits - 1) / kWordBits, 0);
    for (int a = 0; a < groups; ++a) {
        const char base_a = candidate.bases[static_cast<std::size_t>(a)];
        if (base_a == '\0') continue;
        for (int b = a + 1; b < groups; ++b) {
            const char base_b = candidate.bases[static_cast<std::size_t>(b)];
            if (base_b == '\0' || base_b == base_a) continue;
            const std::size_t k = pair_index(a, b, groups);
            set[k / kWordBits] |= std::uint64_t{1} << (k % kWordBits);
        }
    }
    return set;
}

std::size_t pair_count(const TPairSet& pairs) {
    std::size_t n = 0;
    for (const std::uint64_t word : pairs) n += bits_of(word);
    return n;
}

TPanel choose_panel(const std::vector<TPanelCandidate>& candidates, int groups) {
    TPanel panel;
    panel.pairs = static_cast<std::size_t>(groups) * (groups > 0 ? groups - 1 : 0) / 2;
    const std::size_t words = (panel.pairs + kWordBits - 1) / kWordBits;
    std::vector<TPairSet> sets;
    sets.reserve(candidates.size());
    TPairSet coverable(words, 0);
    for (const TPanelCandidate& candidate : candidates) {
        sets.push_back(separated_pairs(candidate));
        // bases.size() may differ from groups, so every set is brought to the panel's word count
        // before count_outside and the OR loops index its words.
        sets.back().resize(words, 0);
        for (std::size_t w = 0; w < words; ++w) coverable[w] |= sets.back()[w];
    }

    // Greedy: the candidate that separates the most pairs not separated yet, until none does.
    std::vector<std::size_t> chosen;
    std::vector<char> taken(candidates.size(), 0);
    TPairSet covered(words, 0);
    for (;;) {
        // best starts past the end; the tie test reads candidates[best] only when gain equals a
        // best_gain above 0, so best is already a real index by then.
        std::size_t best = candidates.size(), best_gain = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i]) continue;
            const std::size_t gain = count_outside(sets[i], covered);
            if (gain > best_gain ||
                (gain == best_gain && gain > 0 && wins_tie(candidates[i], candidates[best]))) {
                best = i;
                best_gain = gain;
            }
        }
        // A candidate that separates nothing is never chosen; with no candidates the loop ends at
        // once.
        if (best_gain == 0) break;
        taken[best] = 1;
        chosen.push_back(best);
        for (std::size_t w = 0; w < words; ++w) covered[w] |= sets[best][w];
    }

    // Pruning: from the last chosen back, drop a position whose pairs the kept others separate.
    std::vector<char> kept(chosen.size(), 1);
    // k-- > 0 walks k from the last index down to 0 without unsigned wrap. A dropped position no
    // longer counts among the others, so two positions covering the same pairs are not both
    // dropped.
    for (std::size_t k = chosen.size(); k-- > 0;) {
        TPairSet others(words, 0);
        for (std::size_t j = 0; j < chosen.size(); ++j)
            if (j != k && kept[j])
                for (std::size_t w = 0; w < words; ++w) others[w] |= sets[chosen[j]][w];
        if (count_outside(sets[chosen[k]], others) == 0) kept[k] = 0;
    }

    TPairSet so_far(words, 0);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        if (!kept[k]) continue;
        TPanelEntry entry;
        entry.candidate = chosen[k];
        entry.pairs_new = count_outside(sets[chosen[k]], so_far);
        for (std::size_t w = 0; w < words; ++w) so_far[w] |= sets[chosen[k]][w];
        entry.pairs_so_far = pair_count(so_far);
        panel.entries.push_back(entry);
    }
    for (int a = 0; a < groups; ++a)
        for (int b = a + 1; b < groups; ++b) {
            const std::size_t k = pair_index(a, b, groups);
            // Checked against coverable, the union of all candidates; pruning drops only covered
            // positions, so the kept panel separates the same pairs.
            if (((coverable[k / kWordBits] >> (k % kWordBits)) & 1u) == 0)
                panel.untold.push_back({a, b});
        }
    return panel;
}
