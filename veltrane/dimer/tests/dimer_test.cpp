// The dimer search against an exhaustive enumeration of aligned pairs scored by the duplex
// scoring, the writing of the pairing, the modes and the input checks.
#include "dimer/dimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dgdh/diagnostics.h"
#include "duplex/duplex.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TThermODyn.h"

using namespace NearestNeighbour;

namespace {

const TNemtor& model() {
    static const TNemtor m(VELTRANE_DATA_DIR);
    return m;
}

// The partner strand (5'->3') in the aligned form, written here without the library's helpers.
std::string aligned_form(const std::string& partner) {
    std::string out;
    for (auto it = partner.rbegin(); it != partner.rend(); ++it) {
        switch (*it) {
            case 'a':
                out += 't';
                break;
            case 't':
                out += 'a';
                break;
            case 'c':
                out += 'g';
                break;
            case 'g':
                out += 'c';
                break;
            default:
                out += *it;
        }
    }
    return out;
}

// Every way to write strands a and b (aligned form) as an aligned pair: each column holds a
// letter of both, or a letter of one over a gap. Each writing is scored by the duplex scoring;
// the least dG of the writings that score without error is kept.
struct TEnumerator {
    TEnumerator(const std::string& s1, const std::string& s2, TDimerMode m)
        : a(s1), b(s2), mode(m), pa(s1, ""), pb(s2, "") {}
    const std::string& a;
    const std::string& b;
    TDimerMode mode;
    TPaddedStrands pa, pb;  // the strands with a NUL before and after
    std::string c1, c2;
    double best = INFINITY;
    std::string best1, best2;
    TThermODyn thermo{model()};
    std::vector<TNemMessageInfo> messages;

    void score() {
        TPaddedStrands w(c1, c2);
        const int n = w.columns();
        // The mode's pair: the column of the last letter of a (end1) or of the first of b
        // (end2) is a pair of the model, stacked on the column before it (end1) or after it.
        if (mode != TDimerMode::any) {
            const bool end1 = mode == TDimerMode::end1;
            const std::string& side = end1 ? c1 : c2;
            int col = end1 ? n - 1 : 0;
            while (side[col] == '-') col += end1 ? -1 : 1;
            const int next = end1 ? col - 1 : col + 1;
            const auto paired = [&](int k) {
                return k >= 0 && k < n && c1[k] != '-' && c2[k] != '-' &&
                       model().is_pair(w.strands(), TPos{k, k});
            };
            if (!paired(col) || !paired(next)) return;
        }
        // The pairs of the writing, each of them a pair beside its neighbours on the strands
        // too (a G.T or inosine column beside a gap column pairs only in the writing).
        std::vector<TPos> pairs;  // letter positions of each pair column
        int i = 0, j = 0;
        const TStrands plain{pa.s1(), pb.s1()};
        for (int k = 0; k < n; ++k) {
            if (c1[k] != '-' && c2[k] != '-' && model().is_pair(w.strands(), TPos{k, k})) {
                if (!model().is_pair(plain, TPos{i, j})) return;
                pairs.push_back(TPos{i, j});
            }
            i += c1[k] != '-';
            j += c2[k] != '-';
        }
        if (pairs.empty()) return;
        // Loops the scoring would leave out: two loops of the size rule joined by one pair
        // (scored as one loop), such a loop after the last closing motif, any loop in a duplex
        // without a stack (only its ends count).
        bool stack = false, open_before = false;
        for (std::size_t k = 1; k < pairs.size(); ++k) {
            const int u1 = pairs[k].i - pairs[k - 1].i - 1, u2 = pairs[k].j - pairs[k - 1].j - 1;
            const bool open = (u1 > 0 || u2 > 0) && loop_state(u1, u2) == ST_OPEN;
            if (open && open_before) return;
            stack = stack || (u1 == 0 && u2 == 0);
            open_before = open;
        }
        if (open_before || (!stack && pairs.size() > 1)) return;
        messages.clear();
        const TdGdH v = score_duplex(w.s1(), w.s2(), n, thermo, messages);
        if (v.is_ok() && v.dG < best) {
            best = v.dG;
            best1 = c1;
            best2 = c2;
        }
    }
    void walk(std::size_t i, std::size_t j) {
        if (i == a.size() && j == b.size()) return score();
        const auto column = [&](char x, char y, std::size_t ni, std::size_t nj) {
            c1 += x;
            c2 += y;
            walk(ni, nj);
            c1.pop_back();
            c2.pop_back();
        };
        if (i < a.size() && j < b.size()) column(a[i], b[j], i + 1, j + 1);
        if (i < a.size()) column(a[i], '-', i + 1, j);
        if (j < b.size()) column('-', b[j], i, j + 1);
    }
};

}  // namespace

// For random short pairs in each mode, over plain letters, with inosine and rich in G.T, the
// search finds the least dG of every writing of the two strands that the duplex scoring scores
// in full; the duplex scoring of the pairing it writes gives the least value it computed; and,
// where the duplex computation takes that pairing as it is, it gives the same dG and dH.
TEST(DimerSearch, EqualsTheBestWritingOfRandomShortPairs) {
    TDiagnosticHold hold;
    struct {
        TDimerMode mode;
        const char* letters;
        int pairs;
    } cases[] = {
        {TDimerMode::any, "acgt", 120}, {TDimerMode::any, "ggtta", 40},
        {TDimerMode::end1, "acgt", 80}, {TDimerMode::end1, "ggtca", 30},
        {TDimerMode::end2, "acgt", 80}, {TDimerMode::end2, "ggtta", 30},
    };
    std::mt19937 gen(31);
    TDimerSearch search(model());
    int found = 0, computed = 0, same = 0;
    for (const auto& c : cases) {
        const std::string letters = c.letters;
        for (int round = 0; round < c.pairs; ++round) {
            // 4 to 9 letters each, at most 13 together (up to some 50,000 writings)
            const int n1 = 4 + static_cast<int>(gen() % 6);
            const int n2 =
                4 + static_cast<int>(gen() % static_cast<unsigned>(std::min(7, 10 - n1)));
            std::string s1, p2;
            for (int k = 0; k < n1; ++k) s1 += letters[gen() % letters.size()];
            for (int k = 0; k < n2; ++k) p2 += letters[gen() % letters.size()];
            const std::string b = aligned_form(p2);
            TEnumerator e(s1, b, c.mode);
            e.walk(0, 0);
            TDimer d;
            search.search(s1, p2, c.mode, d);
            const std::string what = s1 + " " + p2 + " " + dimer_mode_name(c.mode) +
                                     ", best writing " + e.best1 + "/" + e.best2;
            ASSERT_EQ(d.value.is_ok(), e.best < INFINITY) << what << ": " << d.reason;
            if (!d.value.is_ok()) continue;
            ++found;
            EXPECT_NEAR(d.value.dG, e.best, 1e-6)
                << what << ", found " << d.aligned1 << "/" << d.aligned2;
            EXPECT_NEAR(search.min_dG(s1, p2, c.mode), d.value.dG, 1e-6) << what;
            TDuplexResult r;
            compute_duplex(model(), d.aligned1.data(), d.aligned2.data(),
                           static_cast<std::uint32_t>(d.aligned1.size()), r);
            if (!r.value.is_ok()) continue;
            ++computed;
            // The duplex computation scores the pairing the same way, or adopts a realignment
            // that its helix graph finds more stable (it never does worse).
            EXPECT_LE(r.value.dG, d.value.dG + 1e-6) << what << ", found " << d.aligned1;
            if (std::fabs(r.value.dG - d.value.dG) <= 1e-6 &&
                std::fabs(r.value.dH - d.value.dH) <= 1e-6)
                ++same;
        }
    }
    // Most pairs pair somehow; the duplex computation takes some of the pairings (it refuses
    // the others for their identity) and gives nearly all of these the same values.
    EXPECT_GT(found, 200);
    EXPECT_GT(computed, 50);
    EXPECT_GE(same, computed - computed / 10) << same << " of " << computed;
    std::printf("%d pairings found, %d taken by the duplex computation, %d scored the same\n",
                found, computed, same);
}

// A 20-letter probe on its target with 0, 3, 10, 30 and 200 letters of target on each side: the
// same 20 pairs, found at the probe's place, and the same values whatever the length of the
// flanks (the letters next to the duplex are the same); without flanks, the values of the probe
// on its exact complement, which differ from the others by the dangling letters only.
TEST(DimerSearch, ProbeOnLongerTargetsKeepsItsPairing) {
    const std::string probe = "gcatgcaagtcagtcgatgc";
    const std::string complement = aligned_form(probe);  // the exact partner, 5'->3'
    std::mt19937 gen(7);
    std::string pool;
    for (int k = 0; k < 200; ++k) pool += "acgt"[gen() % 4];
    TDimerSearch search(model());
    TDimer bare, d, first;
    search.search(probe, complement, TDimerMode::any, bare);
    TDuplexResult perfect;
    compute_duplex(model(), probe.data(), probe.data(), 20, perfect);
    ASSERT_TRUE(bare.value.is_ok());
    EXPECT_EQ(bare.aligned1, probe);
    EXPECT_EQ(bare.aligned2, probe);
    EXPECT_NEAR(bare.value.dG, perfect.value.dG, 1e-9);
    EXPECT_NEAR(bare.value.dH, perfect.value.dH, 1e-9);
    for (int flank : {3, 10, 30, 200}) {
        // left flank: the last letters of the pool; right flank: its first letters
        const std::string target = pool.substr(200 - flank) + complement + pool.substr(0, flank);
        search.search(probe, target, TDimerMode::any, d);
        ASSERT_TRUE(d.value.is_ok()) << flank;
        EXPECT_EQ(d.pairs.size(), 20u) << flank;
        EXPECT_EQ(d.start1, 1);
        EXPECT_EQ(d.end1, 20);
        EXPECT_EQ(d.start2, flank + 1) << flank;
        EXPECT_EQ(d.end2, flank + 20) << flank;
        if (flank == 3) first = d;
        EXPECT_DOUBLE_EQ(d.value.dG, first.value.dG) << flank;
        EXPECT_DOUBLE_EQ(d.value.dH, first.value.dH) << flank;
        // dangling single letters: at most 1 kcal/mol each in the tables
        EXPECT_NEAR(d.value.dG, bare.value.dG, 2.0) << flank;
    }
}

TEST(DimerSearch, RefusesWhatItCannotSearch) {
    struct {
        std::string s1, s2;
        TDimerMode mode;
        int code;  // E_INPUT_NM for bad input, 0 when the strands just do not pair
        const char* reason;
    } cases[] = {
        {"", "acgt", TDimerMode::any, E_INPUT_NM, "strand 1 is empty"},
        {"acgn", "acgt", TDimerMode::any, E_INPUT_NM,
         "strand 1: 'n' at position 4 is not one of A, C, G, T or I"},
        {"acgt", "ac\x01t", TDimerMode::any, E_INPUT_NM,
         "strand 2: '\\x01' at position 3 is not one of A, C, G, T or I"},
        {"acgt", std::string(2001, 'a'), TDimerMode::any, E_INPUT_NM,
         "strand 2 has 2001 letters; at most 2000 are taken"},
        // a over the partner's a: the aligned strand 2 is tttt, no letter pairs
        {"aaaa", "aaaa", TDimerMode::any, 0, "no pair between the strands"},
        // gggga pairs with ccccc on its g's only: its 3' a faces a g
        {"gggga", "ccccc", TDimerMode::end1, 0, "no pair with the 3' end of strand 1"},
    };
    TDimerSearch search(model());
    TDimer d;
    for (const auto& c : cases) {
        search.search(c.s1, c.s2, c.mode, d);
        EXPECT_FALSE(d.value.is_ok()) << c.reason;
        EXPECT_EQ(d.value.has(E_INPUT_NM), c.code == E_INPUT_NM) << c.reason;
        EXPECT_EQ(d.reason, c.reason);
        EXPECT_TRUE(d.pairs.empty() && d.aligned1.empty()) << c.reason;
    }
    search.search("gggga", "ccccc", TDimerMode::any, d);
    EXPECT_TRUE(d.value.is_ok()) << "the g's pair when the end need not";
    EXPECT_EQ(d.end1, 4);
}

TEST(DimerSearch, SelfDimerOfAPalindromeAndCaseOfLetters) {
    // CGCGAATTCGCG is its own partner: the self-dimer is the whole duplex, as the duplex
    // computation scores it (upper case letters read as lower case).
    TDimerSearch search(model());
    TDimer d;
    search.search("CGCGAATTCGCG", "CGCGAATTCGCG", TDimerMode::end1, d);
    ASSERT_TRUE(d.value.is_ok()) << d.reason;
    EXPECT_EQ(d.aligned1, "cgcgaattcgcg");
    EXPECT_EQ(d.aligned2, "cgcgaattcgcg");
    EXPECT_EQ(d.start1, 1);
    EXPECT_EQ(d.end1, 12);
    EXPECT_EQ(d.start2, 1);
    EXPECT_EQ(d.end2, 12);
    EXPECT_EQ(d.gc_pairs, 8u);
    TDuplexResult r;
    compute_duplex(model(), "cgcgaattcgcg", "cgcgaattcgcg", 12, r);
    EXPECT_NEAR(d.value.dG, r.value.dG, 1e-9);
    EXPECT_NEAR(d.value.dH, r.value.dH, 1e-9);
}

TEST(DimerSearch, WritesThePairingColumnByColumn) {
    // Pairs (1,1) (2,2) then a loop of g on strand 1 and gg on strand 2 to (4,5); the letters
    // before the first pair face each other (side 1), those after go over gaps, strand 1 first.
    const std::string s1 = "tacgat", s2 = "gacggat";
    std::string a1, a2;
    write_pairing(s1.data(), 6, s2.data(), 7, {{1, 1}, {2, 2}, {4, 5}}, 1, 2, a1, a2);
    EXPECT_EQ(a1, "tacg-at-");
    EXPECT_EQ(a2, "gacgga-t");
    // The other sides: strand 1's letter over a gap next to the first pair, gaps first after.
    write_pairing(s1.data(), 6, s2.data(), 7, {{1, 1}, {2, 2}, {4, 5}}, 2, 3, a1, a2);
    EXPECT_EQ(a1, "-tacg-a-t");
    EXPECT_EQ(a2, "g-acggat-");
}

// On longer strands the exhaustive enumeration is out of reach; the pairing the search writes
// must still be scored by the duplex scoring at exactly the least value the search computed
// (a fuzzer found a loop written with one of its closing letters misread before this check).
TEST(DimerSearch, LongerPairingsScoreWhatTheSearchComputed) {
    TDiagnosticHold hold;
    std::mt19937 gen(44);
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"gggcctttgcctttgtcgtctaaaaaaaaaaaggcgattttttc",
         "gggcctttgcctttgtcgtctaaaaaaaaaaaggcgattttttc"},
    };
    for (int k = 0; k < 40; ++k) {
        std::string a, b;
        const int n1 = 20 + static_cast<int>(gen() % 40), n2 = 20 + static_cast<int>(gen() % 40);
        for (int m = 0; m < n1; ++m) a += "acgt"[gen() % 4];
        for (int m = 0; m < n2; ++m) b += "acgt"[gen() % 4];
        pairs.emplace_back(a, b);
    }
    TDimerSearch search(model());
    TDimer d;
    for (const auto& p : pairs)
        for (TDimerMode mode : {TDimerMode::any, TDimerMode::end1, TDimerMode::end2}) {
            search.search(p.first, p.second, mode, d);
            if (!d.value.is_ok()) continue;
            EXPECT_NEAR(search.min_dG(p.first, p.second, mode), d.value.dG, 1e-6)
                << p.first << " " << p.second << " " << dimer_mode_name(mode) << ": " << d.aligned1
                << "/" << d.aligned2;
        }
}
