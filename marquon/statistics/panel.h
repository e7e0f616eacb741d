#pragma once
// A genotyping panel: the fewest positions that tell every pair of groups apart, chosen by
// greedy set cover over the pairs of groups, then pruned.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// One position the panel may take: the base each group is typed with there, and the figures
// that break ties between positions separating as many pairs.
struct TPanelCandidate {
    int position = 0;         // 0-based alignment column
    double q_value = 1.0;     // smaller wins a tie
    double statistic = 0.0;   // then larger wins
    std::vector<char> bases;  // per group: its base ('A', 'C', 'G', 'T'), or '\0' when none
};

// A set of pairs of groups, one bit per pair (a, b), a < b, numbered as by pair_index.
using TPairSet = std::vector<std::uint64_t>;

// Number of the pair of groups a < b among the `groups` groups: pairs ordered by a, then b.
std::size_t pair_index(int a, int b, int groups);
// The pairs of groups a candidate separates: both groups have a base, and the bases differ.
TPairSet separated_pairs(const TPanelCandidate& candidate);
// Number of pairs in a set.
std::size_t pair_count(const TPairSet& pairs);

// One position of a panel, in panel order.
struct TPanelEntry {
    std::size_t candidate = 0;     // index in the candidate list
    std::size_t pairs_new = 0;     // pairs no earlier position of the panel separates
    std::size_t pairs_so_far = 0;  // pairs this and the earlier positions separate
};

// A panel and what it leaves untold.
struct TPanel {
    std::vector<TPanelEntry> entries;         // in the order chosen
    std::size_t pairs = 0;                    // all pairs of groups: G(G-1)/2
    std::vector<std::pair<int, int>> untold;  // pairs no candidate separates, (a, b) with a < b
};

// The panel of `groups` groups from the candidates: each step takes the candidate separating the
// most pairs not yet separated (ties: smaller q-value, larger statistic, then earlier position),
// until none separates a new pair; then every position whose pairs the others separate too is
// dropped, the last chosen first. The panel separates every pair some candidate separates.
TPanel choose_panel(const std::vector<TPanelCandidate>& candidates, int groups);
