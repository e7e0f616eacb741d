// The genotyping panel's greedy choice, against hand-worked instances and against the exact
// minimum found by enumerating every subset of up to 20 candidate positions.
#include "statistics/panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A candidate from its groups' bases written as text ('-' for no base), q-value 0.01 and
// statistic 1 unless given.
TPanelCandidate candidate(int position, const std::string& bases, double q = 0.01,
                          double statistic = 1.0) {
    TPanelCandidate c;
    c.position = position;
    c.q_value = q;
    c.statistic = statistic;
    for (const char b : bases) c.bases.push_back(b == '-' ? '\0' : b);
    return c;
}

// The positions of the panel, in panel order.
std::vector<int> positions(const TPanel& panel, const std::vector<TPanelCandidate>& candidates) {
    std::vector<int> p;
    for (const TPanelEntry& e : panel.entries) p.push_back(candidates[e.candidate].position);
    return p;
}

// Pairs of groups a candidate separates, written in the test itself: bit a*G+b per pair a<b
// (at most 8 groups), so that it does not lean on the numbering of the code under test.
std::uint64_t pair_bits(const TPanelCandidate& c) {
    const int g = static_cast<int>(c.bases.size());
    std::uint64_t bits = 0;
    for (int a = 0; a < g; ++a)
        for (int b = a + 1; b < g; ++b)
            if (c.bases[a] != '\0' && c.bases[b] != '\0' && c.bases[a] != c.bases[b])
                bits |= std::uint64_t{1} << (a * g + b);
    return bits;
}

// The smallest number of candidates that separate every pair some candidate separates, by
// enumerating all 2^n subsets (the union of a subset from the union of the subset without its
// lowest member).
int exact_minimum(const std::vector<TPanelCandidate>& candidates) {
    const std::size_t n = candidates.size();
    std::vector<std::uint64_t> unions(std::size_t{1} << n, 0);
    std::uint64_t all = 0;
    for (const TPanelCandidate& c : candidates) all |= pair_bits(c);
    int best = static_cast<int>(n);
    for (std::size_t mask = 1; mask < unions.size(); ++mask) {
        std::size_t low = 0;
        while (((mask >> low) & 1u) == 0) ++low;
        unions[mask] = unions[mask & (mask - 1)] | pair_bits(candidates[low]);
        const int size = __builtin_popcountll(mask);
        if (unions[mask] == all && size < best) best = size;
    }
    return all == 0 ? 0 : best;
}

TEST(Panel, PairsAreNumberedByFirstGroupThenSecond) {
    // Four groups: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3) are pairs 0 to 5.
    const int expected[4][4] = {{-1, 0, 1, 2}, {-1, -1, 3, 4}, {-1, -1, -1, 5}, {}};
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_EQ(pair_index(a, b, 4), expected[a][b]);
    // A candidate separates the pairs whose groups both have a base, different ones: A A C -
    // separates (0,2) and (1,2) only.
    const TPairSet set = separated_pairs(candidate(0, "AAC-"));
    EXPECT_EQ(pair_count(set), 2u);
    EXPECT_EQ(set.at(0), (std::uint64_t{1} << 1) | (std::uint64_t{1} << 3));
}

struct ChoiceCase {
    const char* what;
    std::vector<TPanelCandidate> candidates;
    std::vector<int> chosen;  // positions, in panel order
    std::vector<std::size_t> pairs_new, so_far;
    std::size_t untold;
};

TEST(Panel, HandWorkedChoices) {
    const ChoiceCase cases[] = {
        // Both separate only (0,1): the smaller q-value wins, whatever the statistic and place.
        {"q-value first",
         {candidate(5, "AG-", 0.02, 0.9), candidate(10, "AC-", 0.01, 0.5)},
         {10},
         {1},
         {1},
         2},
        // Equal q-values: the larger statistic wins; equal both: the earlier position.
        {"then statistic",
         {candidate(5, "AG-", 0.01, 0.5), candidate(10, "AC-", 0.01, 0.9)},
         {10},
         {1},
         {1},
         2},
        {"then position", {candidate(10, "AG-"), candidate(5, "AC-")}, {5}, {1}, {1}, 2},
        // Most new pairs first: "ACGT" separates all six pairs of four groups alone.
        {"one position",
         {candidate(1, "AACC"), candidate(2, "ACGT"), candidate(3, "ACAC")},
         {2},
         {6},
         {6},
         0},
        // Five groups, pairs 01 02 03 04 12 13 14 23 24 34. Position 1 (A - C G C) separates
        // 02 03 04 23 34, position 3 (C - G A A) 02 03 04 23 24: five each, the earlier wins;
        // then 13 (position 2: - G - A G separates 13 34) and 24 (position 3) one each, the
        // earlier first. Pruning, last chosen first: position 3 alone has 24, position 2 alone
        // 13, and position 1's five pairs are all in 2 and 3: dropped. Group 1 has a base only
        // at position 2, where group 4 shares it: 01, 12 and 14 stay untold.
        {"pruned",
         {candidate(1, "A-CGC"), candidate(2, "-G-AG"), candidate(3, "C-GAA")},
         {2, 3},
         {2, 5},
         {2, 7},
         3},
        // No candidate, or none with two groups of different bases.
        {"nothing to separate", {candidate(1, "AA-")}, {}, {}, {}, 3},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int groups = static_cast<int>(c.candidates.front().bases.size());
        const TPanel panel = choose_panel(c.candidates, groups);
        EXPECT_EQ(positions(panel, c.candidates), c.chosen);
        ASSERT_EQ(panel.entries.size(), c.pairs_new.size());
        for (std::size_t k = 0; k < panel.entries.size(); ++k) {
            EXPECT_EQ(panel.entries[k].pairs_new, c.pairs_new[k]);
            EXPECT_EQ(panel.entries[k].pairs_so_far, c.so_far[k]);
        }
        EXPECT_EQ(panel.pairs, static_cast<std::size_t>(groups * (groups - 1) / 2));
        EXPECT_EQ(panel.untold.size(), c.untold);
    }
    const TPanel pruned = choose_panel(cases[4].candidates, 5);
    const std::vector<std::pair<int, int>> untold = {{0, 1}, {1, 2}, {1, 4}};
    EXPECT_EQ(pruned.untold, untold);
}

TEST(Panel, GreedyCanExceedTheMinimum) {
    // Four groups, pairs 01 02 03 12 13 23, each position separating two:
    //   1: C A A -  -> 01 02      2: A A C -  -> 02 12      3: A - C C  -> 02 03
    //   4: A C - C  -> 01 03      5: - A A C  -> 13 23
    // All tie at two: position 1; then 5 adds two (13 23); then 2 (12) and 3 (03) one each.
    // Each of the four has a pair of its own, so none is pruned. Positions 2, 4 and 5 separate
    // all six pairs: the minimum is 3.
    const std::vector<TPanelCandidate> candidates = {candidate(1, "CAA-"), candidate(2, "AAC-"),
                                                     candidate(3, "A-CC"), candidate(4, "AC-C"),
                                                     candidate(5, "-AAC")};
    const TPanel panel = choose_panel(candidates, 4);
    EXPECT_EQ(positions(panel, candidates), (std::vector<int>{1, 5, 2, 3}));
    EXPECT_EQ(exact_minimum(candidates), 3);
}

TEST(Panel, WithinTheGreedyBoundOfTheExactMinimumOnRandomInstances) {
    // Random columns of 3 to 8 groups and 1 to 20 candidates: bases from a small alphabet so
    // that groups share bases, and groups without a base. The panel must separate exactly the
    // pairs some candidate separates, keep no position whose pairs the others separate, and be
    // no larger than H(d) times the minimum (d: most pairs one candidate separates; Johnson
    // 1974, Lovasz 1975).
    std::mt19937 random(20260613);
    int equal = 0, instances = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int groups = 3 + static_cast<int>(random() % 6);
        const int n = 1 + static_cast<int>(random() % 20);
        const int letters = 2 + static_cast<int>(random() % 3);
        std::vector<TPanelCandidate> candidates;
        for (int i = 0; i < n; ++i) {
            std::string bases;
            for (int g = 0; g < groups; ++g)
                bases += random() % 5 == 0 ? '-' : "ACGT"[random() % letters];
            candidates.push_back(candidate(i, bases, (random() % 10) / 100.0, random() % 4));
        }
        const TPanel panel = choose_panel(candidates, groups);
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::uint64_t all = 0, chosen = 0;
        std::size_t most = 0;
        for (const TPanelCandidate& c : candidates) {
            all |= pair_bits(c);
            most = std::max<std::size_t>(most, __builtin_popcountll(pair_bits(c)));
        }
        for (const TPanelEntry& e : panel.entries) chosen |= pair_bits(candidates[e.candidate]);
        EXPECT_EQ(chosen, all);
        EXPECT_EQ(panel.untold.size(),
                  static_cast<std::size_t>(groups * (groups - 1) / 2 - __builtin_popcountll(all)));
        for (const TPanelEntry& e : panel.entries) {
            std::uint64_t others = 0;
            for (const TPanelEntry& o : panel.entries)
                if (&o != &e) others |= pair_bits(candidates[o.candidate]);
            EXPECT_NE(pair_bits(candidates[e.candidate]) & ~others, 0u);
        }
        const int minimum = exact_minimum(candidates);
        double harmonic = 0.0;
        for (std::size_t k = 1; k <= most; ++k) harmonic += 1.0 / static_cast<double>(k);
        EXPECT_GE(static_cast<int>(panel.entries.size()), minimum);
        EXPECT_LE(static_cast<double>(panel.entries.size()), harmonic * minimum + 1e-9);
        ++instances;
        equal += static_cast<int>(panel.entries.size()) == minimum ? 1 : 0;
    }
    // Greedy with pruning finds the minimum on most small instances (not a theorem, a record).
    RecordProperty("minimum_found", std::to_string(equal) + " of " + std::to_string(instances));
}

}  // namespace
