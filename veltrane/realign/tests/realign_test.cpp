// Duplex realignment on a small hand-built energy model (every term checkable by hand) and on
// the shipped mfold data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dgdh/tests/fatal_message.h"
#include "nemtor/TNemtor.h"
#include "realign/TReAlign.h"

namespace {

using NearestNeighbour::TdGdH;
using NearestNeighbour::TNemMessageInfo;
using NearestNeighbour::TNemTables;
using NearestNeighbour::TNemtor;
using ReAlignment::THelixScorer;
using ReAlignment::TReAlign;
using ReAlignment::TStem;
using ReAlignment::TVertexNumbers;

// Strands laid out as the caller keeps them: NUL before the first and after the last column.
struct TBuffer {
    std::string data;
    explicit TBuffer(const std::string& s)
        : data(std::string(1, '\0') + s + std::string(1, '\0')) {}
    const char* at0() const { return data.c_str() + 1; }
    int size() const { return static_cast<int>(data.size()) - 2; }
};

// The energy rules of the realignment on two ungapped strands.
THelixScorer scorer_of(const TNemtor& model, const TBuffer& a, const TBuffer& b) {
    return THelixScorer(model, {a.at0(), b.at0()}, a.size(), b.size());
}

// Flat, hand-checkable parameters: every stack -1.0 (AT followed by AT +0.5), every dangling letter
// -0.1, terminal mismatches 0, 1x1 loops 0.37, 2x2 1.11, 1x2 0.77, bulges 1.0, 2.0, 3.0 ...,
// internal loops 0.5 + 0.5 (size - 1), terminal AT 0.4, initiation 1.9.
TNemTables flat_tables() {
    TNemTables t;
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            t.stack_dg.at(a, b) = -1.0f;
            t.stack_dh.at(a, b) = -8.0f;
            t.sim2_dg.at(a, b) = std::vector<float>(12, 0.37f);
            t.sim2_dh.at(a, b) = std::vector<float>(12, 1.0f);
            t.sim4_dg.at(a, b) = std::vector<float>(144, 1.11f);
            t.sim4_dh.at(a, b) = std::vector<float>(144, 1.0f);
        }
    t.stack_dg.at(0, 0) = 0.5f;
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 12; ++k) t.tstacki_dg[p][k] = t.tstacki_dh[p][k] = 0.0f;
        for (int k = 0; k < 8; ++k) {
            t.dangle_dg[p][k] = -0.1f;
            t.dangle_dh[p][k] = -0.5f;
        }
    }
    for (float& v : t.asint12_dg.v) v = 0.77f;
    for (float& v : t.asint12_dh.v) v = 1.0f;
    for (int k = 0; k < 30; ++k) {
        t.bulge_dg[k] = 1.0f + static_cast<float>(k);
        t.interior_dg[k] = 0.5f + 0.5f * static_cast<float>(k);
    }
    for (float& f : t.ninio_f) f = 0.5f;
    t.max_correction = 3.0f;
    t.terminal_at = TdGdH(0.4, 2.0);
    t.initiation = TdGdH(1.9, 0.2);
    return t;
}

// A realignment that failed has nothing to read: no columns, no alignment written, and no
// messages (a list that held records comes back empty).
void expect_nothing_to_read(const TReAlign& r) {
    EXPECT_EQ(r.length(), 0);
    char o1[16], o2[16];
    EXPECT_FALSE(r.get_alignment(o1, o2, 16));
    std::vector<TNemMessageInfo> list(2);
    EXPECT_EQ(r.get_messages(list), 0);
    EXPECT_TRUE(list.empty());
}

class ReAlignFlat : public ::testing::Test {
  protected:
    const TNemtor model{flat_tables()};
};

struct TCase {
    const char* name;
    const char* s1;  // given alignment
    const char* s2;
    const char* out1;  // realigned alignment
    const char* out2;
    double dG;  // kcal/mol, by hand
};

// Edge cases that differ only in data.
const TCase kCases[] = {
    // one helix; 5' and 3' ends without dangles: 1.9 + 9 x (-1.0)
    {"perfect duplex", "gcatgcatgc", "gcatgcatgc", "gcatgcatgc", "gcatgcatgc", -7.1},
    // bulge of one letter kept: 1.9 - 3 + (bulge 1.0 + stack -1.0) - 3
    {"one-letter bulge", "gcgcagcgc", "gcgc-gcgc", "gcgcagcgc", "gcgc-gcgc", -4.1},
    // symmetric mismatch column, no region: 1.9 - 3 + 0.37 - 3
    {"mismatch column", "gcgcagcgc", "gcgctgcgc", "gcgcagcgc", "gcgctgcgc", -3.73},
    // the short run "cc" makes the symmetric gap a region; the shifted "ccc" beats the 4x4 loop
    // (-0.1): 1.9 - 3 + (1.0 - 1.0) - 2 + (1.0 - 1.0) - 3
    {"short run region", "gcgccccagcgc", "gcgcacccgcgc", "gcgc-cccagcgc", "gcgcaccc-gcgc", -6.1},
    // two-letter 5' overhang on strand 1: dangle5 of one letter -0.1, 1.9, 9 x (-1.0)
    {"5' overhang", "aagcatgcatgc", "--gcatgcatgc", "aagcatgcatgc", "--gcatgcatgc", -7.2},
    // helix at (0, 0) frayed: (-0.2 - 0.5 + 0.4) + 1.9 + (0.5 - 6 x 1.0) beats 0.4 + 1.9 ...
    {"frayed 5' pair", "aagcgcgc", "aagcgcgc", "aagcgcgc", "aagcgcgc", -3.9},
    // opposite gaps one column apart: the gap columns make a region, which holds the whole
    // duplex as one helix: 1.9 + 7 x (-1.0)
    {"staggered opposite gaps", "gcac-gtgc", "gcacg-tgc", "gcacgtgc", "gcacgtgc", -5.1},
    // a bulge of one C of the run "cc" written one column before the run: the helices "gcac" and
    // "cgtgc" overlap by one pair on strand 2; "gcac" joins a copy of the second one shortened to
    // "gtgc" across the bulge: 1.9 - 3 + (1.0 - 1.0) - 3 (a copy of the first one shortened to
    // "gca" joins "cgtgc" at the same free energy; the link relaxed first stays)
    {"bulge outside its run", "gcaccgtgc", "gc-acgtgc", "gcaccgtgc", "gcac-gtgc", -4.1},
};

TEST_F(ReAlignFlat, EdgeCases) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TBuffer a(c.s1), b(c.s2);
        const int n = static_cast<int>(std::string(c.s1).size());
        TReAlign r(a.at0(), b.at0(), n, model, 3);
        const TdGdH w = r.total_weight();
        EXPECT_TRUE(w.is_ok());
        EXPECT_NEAR(w.dG, c.dG, 1e-5);

        const int len = r.length();
        ASSERT_EQ(len, static_cast<int>(std::string(c.out1).size()));
        std::string o1(len + 1, '#'), o2(len + 1, '#');
        EXPECT_FALSE(r.get_alignment(&o1[0], &o2[0], len - 1));
        EXPECT_EQ(o1, std::string(len + 1, '#'));  // nothing written
        ASSERT_TRUE(r.get_alignment(&o1[0], &o2[0], len));
        EXPECT_EQ(o1, std::string(c.out1) + "#");  // exactly len characters
        EXPECT_EQ(o2, std::string(c.out2) + "#");

        std::vector<TNemMessageInfo> list(3);
        EXPECT_EQ(r.get_messages(list), 0);
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(ReAlignFlat, TooFewPairsReportsLowIdentity) {
    const TBuffer a("aaaaaagg"), b("acacacgg");
    testing::internal::CaptureStderr();
    TReAlign r(a.at0(), b.at0(), 8, model, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nError TReAlign::TReAlign(): The alignment identity is too low!");
    const TdGdH w = r.total_weight();
    EXPECT_EQ(w.flags, 1 | (1 << 8));
    EXPECT_TRUE(w.is_zero());
    expect_nothing_to_read(r);
}

// Inosine read as guanine marks a stack (bit 3); messages run from the 3' end to the 5' end.
TEST_F(ReAlignFlat, WarningsOnTheBestPathBecomeMessages) {
    {  // one warning stack, at the first step of the helix
        const TBuffer a("icgcgc"), b("gcgcgc");
        TReAlign r(a.at0(), b.at0(), 6, model, 3);
        EXPECT_NEAR(r.total_weight().dG, 1.9 - 5.0, 1e-5);
        std::vector<TNemMessageInfo> list;
        EXPECT_EQ(r.get_messages(list), 1 << 3);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].state, 2);
        EXPECT_EQ(list[0].flags, 1 << 3);
        EXPECT_EQ(list[0].pos1, 1);
        EXPECT_EQ(list[0].pos2, 1);
        EXPECT_EQ(list[0].len1, 0);
        EXPECT_EQ(list[0].len2, 0);
    }
    {  // stack of the second helix, the 1x1 loop closed by inosine, stack of the first helix
        const TBuffer a("icgcaicgc"), b("gcgctgcgc");
        TReAlign r(a.at0(), b.at0(), 9, model, 3);
        EXPECT_NEAR(r.total_weight().dG, 1.9 - 3.0 + 0.37 - 3.0, 1e-5);
        std::vector<TNemMessageInfo> list;
        EXPECT_EQ(r.get_messages(list), 1 << 3);
        ASSERT_EQ(list.size(), 3u);
        const int expected[3][5] = {{2, 6, 6, 0, 0}, {3, 5, 5, 1, 1}, {2, 1, 1, 0, 0}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(list[k].state, expected[k][0]) << k;
            EXPECT_EQ(list[k].pos1, expected[k][1]) << k;
            EXPECT_EQ(list[k].pos2, expected[k][2]) << k;
            EXPECT_EQ(list[k].len1, expected[k][3]) << k;
            EXPECT_EQ(list[k].len2, expected[k][4]) << k;
        }
    }
}

// The loop before a helix that begins with inosine carries its warning: its record names the
// loop's code, its 3' closing pair and its unpaired letters on each strand, after the record of
// the helix's own warning stack (offset 1).
TEST_F(ReAlignFlat, LoopRecordsNameTheLoopOnTheBestPath) {
    struct Case {
        const char* s1;
        const char* s2;
        double dG;     // kcal/mol, by hand
        int stack[2];  // the warning stack of the second helix
        int loop[5];   // state, pos1, pos2, len1, len2
    };
    const Case cases[] = {
        // one-letter bulge: 1.9 - 3 + (bulge 1.0 + stack -1.0) - 3
        {"gcgcaicgc", "gcgc-gcgc", 1.9 - 3.0 + 0.0 - 3.0, {6, 5}, {7, 5, 4, 1, 0}},
        // 2x1 loop: 1.9 - 3 + 0.77 - 3
        {"gcgcaaicgc", "gcgct-gcgc", 1.9 - 3.0 + 0.77 - 3.0, {7, 6}, {5, 6, 5, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s1);
        const TBuffer a(c.s1), b(c.s2);
        TReAlign r(a.at0(), b.at0(), a.size(), model, 3);
        EXPECT_NEAR(r.total_weight().dG, c.dG, 1e-5);
        std::vector<TNemMessageInfo> list;
        EXPECT_EQ(r.get_messages(list), 1 << 3);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].state, 2);
        EXPECT_EQ(list[0].pos1, c.stack[0]);
        EXPECT_EQ(list[0].pos2, c.stack[1]);
        const int got[5] = {list[1].state, list[1].pos1, list[1].pos2, list[1].len1, list[1].len2};
        EXPECT_EQ(std::vector<int>(got, got + 5), std::vector<int>(c.loop, c.loop + 5));
    }
}

// A misplaced gap: the given path (helix, 2x1 loop, helix) loses to the helix that runs on
// through the shifted gap and a one-letter bulge.
TEST_F(ReAlignFlat, DoubtfulAlignmentComesBackRealigned) {
    const TBuffer a("gcatgacagtc"), b("gcat-gcagtc");
    TReAlign r(a.at0(), b.at0(), 11, model, 3);
    // the given path: 1.9 - 3 + (2x1 loop 0.77) - 4
    const double given = 1.9 - 3.0 + 0.77 - 4.0;
    EXPECT_LT(r.total_weight().dG, given);
    // realigned: 1.9 - 4 + (bulge 1.0 + stack -1.0) - 4
    EXPECT_NEAR(r.total_weight().dG, 1.9 - 8.0, 1e-5);
    std::string o1(r.length(), ' '), o2(r.length(), ' ');
    ASSERT_TRUE(r.get_alignment(&o1[0], &o2[0], r.length()));
    EXPECT_EQ(o1, "gcatgacagtc");
    EXPECT_EQ(o2, "gcatg-cagtc");
}

// An empty model: every stack is unset (10000), so no complete path weighs less than 100.0.
TEST(ReAlignUnset, NoPathBelowOneHundredIsAFailedRealignment) {
    const TNemtor model{TNemTables()};
    const TBuffer a("gcgcgc"), b("gcgcgc");
    TReAlign r(a.at0(), b.at0(), 6, model, 3);
    EXPECT_FALSE(r.total_weight().is_ok());
    expect_nothing_to_read(r);
}

// The best complete path may run through a helix that no path reached (its weight stayed 100.0
// and it has no predecessor) when the helix itself weighs far below zero. Every dangling end is
// unset here, so the helix's own 5' exterior loop weighs 10000 and the only path below 100.0
// that reaches it would run through the unset C.G steps.
TEST(ReAlignUnset, BestPathThroughUnreachedHelixIsAFailedRealignment) {
    TNemTables t;
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 8; ++k) t.dangle_dg[p][k] = t.dangle_dh[p][k] = 10000.0f;
    t.stack_dg.at(0, 0) = -20000.0f;  // AT then AT; C.G steps stay unset (10000)
    t.stack_dh.at(0, 0) = 0.0f;
    t.sim2_dg.at(1, 0) = std::vector<float>(12, 0.0f);
    t.sim2_dh.at(1, 0) = std::vector<float>(12, 0.0f);
    const TNemtor model(t);
    const TBuffer a("cccgaaa"), b("ccctaaa");
    TReAlign r(a.at0(), b.at0(), 7, model, 3);
    EXPECT_FALSE(r.total_weight().is_ok());
    expect_nothing_to_read(r);
}

TEST_F(ReAlignFlat, Linkage) {
    const TBuffer a("gcgcagcgcaagcgc"), b("gcgctgcgcaagcgc");
    const THelixScorer r = scorer_of(model, a, b);
    TVertexNumbers n;
    const TStem h1(n, {0, 0}, 4), h2(n, {5, 5}, 4), h3(n, {11, 11}, 4), over(n, {3, 4}, 3),
        bulge(n, {5, 4}, 3), shrunk(n, {6, 6}, 3);
    EXPECT_TRUE(r.islinkage(&h1, &h2));       // a mismatch between them
    EXPECT_FALSE(r.islinkage(&h2, &h1));      // backward
    EXPECT_FALSE(r.islinkage(&h1, &over));    // overlap on strand 1
    EXPECT_FALSE(r.islinkage(&h2, &h3));      // h2 could grow into the loop: (9, 9) pairs
    EXPECT_FALSE(r.islinkage(&h1, &shrunk));  // shrunk could grow back: (5, 5) pairs
    EXPECT_TRUE(r.islinkage(&h1, &bulge));    // no unpaired letter on strand 2
}

// Pairing depends on the neighbours: "g" over "i" pairs beside the gap column of the given
// alignment but not after the T.G wobble (3, 2) of the ungapped strands. So the helix found in
// the 5' region, (1, 0) .. (3, 2), stops right where the given helix (4, 3) begins: the two abut
// on one diagonal with no loop between them and must not be linked (a loop of zero size would
// end the process).
TEST_F(ReAlignFlat, HelicesAbuttingOnADiagonalAreNotLinked) {
    const TBuffer a("aagtgca"), b("aac-ica"), b_ungapped("aacica");
    TVertexNumbers n;
    const TStem region_helix(n, {1, 0}, 3), given_helix(n, {4, 3}, 3);
    EXPECT_FALSE(scorer_of(model, a, b_ungapped).islinkage(&region_helix, &given_helix));
    EXPECT_EXIT(
        {
            TReAlign r(a.at0(), b.at0(), 7, model, 3);
            std::exit(r.total_weight().is_ok() && r.length() > 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ReAlignFlat, LoopCodesAndBulges) {
    // every position pairs with every other except those holding the one "a"
    const TBuffer a("ccccccaccccccccc"), b("ccccccaccccccccc");
    const THelixScorer r = scorer_of(model, a, b);
    TVertexNumbers n;
    struct Loop {
        TStem a, b;
        int kind;
        double dG;  // kcal/mol; NAN: not checked (the letters give no mismatch parameter)
    };
    const Loop loops[] = {
        {TStem(n, {0, 0}, 3), TStem(n, {4, 4}, 3), 3, NAN},        // 1x1
        {TStem(n, {0, 0}, 3), TStem(n, {5, 5}, 3), 4, NAN},        // 2x2
        {TStem(n, {0, 0}, 3), TStem(n, {5, 4}, 3), 5, 0.77},       // 2x1
        {TStem(n, {0, 0}, 3), TStem(n, {4, 5}, 3), 5, 0.77},       // 1x2
        {TStem(n, {0, 0}, 3), TStem(n, {9, 8}, 3), 8, NAN},        // 6x5
        {TStem(n, {0, 0}, 3), TStem(n, {4, 3}, 3), 7, 1.0 - 1.0},  // one letter: keeps the stack
        {TStem(n, {0, 0}, 3), TStem(n, {3, 5}, 3), 7, 2.0},        // two letters, C.G on both sides
        {TStem(n, {4, 4}, 3), TStem(n, {9, 7}, 3), 7, 2.0 + 0.4},  // two letters after the A.T pair
        {TStem(n, {7, 7}, 3), TStem(n, {10, 13}, 3), 7, 3.0},      // three letters
    };
    testing::internal::CaptureStderr();
    for (const Loop& l : loops) {
        char kind = 0;
        const TdGdH w = r.score_loop(&l.a, &l.b, kind);
        EXPECT_EQ(kind, l.kind) << l.b.start_i << "," << l.b.start_j;
        if (!std::isnan(l.dG)) {
            EXPECT_NEAR(w.dG, l.dG, 1e-6) << l.b.start_i << "," << l.b.start_j;
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(ReAlignFlat, InternalErrorsAreFatalConditions) {
    const TBuffer a("gcgcgcgc"), b("gcgcgcgc");
    const THelixScorer r = scorer_of(model, a, b);
    TVertexNumbers n;
    const TStem h(n, {0, 0}, 3), next(n, {3, 3}, 3);
    char kind = 0;
    using fatal_test::fatal_message;
    EXPECT_EQ(fatal_message([&] { r.islinkage(nullptr, &h); }),
              "\nError TReAlign::islinkage(): NULL parameter!");
    EXPECT_EQ(fatal_message([&] { r.score_stem(nullptr); }),
              "\nError TAlignWeight TReAlign::score_stem(): the NULL parameter!");
    EXPECT_EQ(fatal_message([&] { r.score_loop(nullptr, nullptr, kind); }),
              "\nError AlignWeight TReAlign::score_loop(): both parameters are NULLable!");
    EXPECT_EQ(fatal_message([&] { r.score_loop(&h, &next, kind); }),
              "\nError TAlignWeight TReAlign::score_loop(): loop of zero size!");
    // a helix reachable only through a helix that no path reaches
    const auto broken_graph = [] {
        TVertexNumbers numbers;
        ReAlignment::TGrSink sink(numbers);
        TStem orphan(numbers, {0, 0}, 3), x(numbers, {5, 5}, 3);
        orphan.link(&x, TdGdH(), 8);
        x.link(&sink, TdGdH(), 9);
        ReAlignment::TRange range{&sink, &orphan, &x};
        ReAlignment::solve_graph(range);
    };
    EXPECT_EQ(fatal_message(broken_graph), "Error of Graph cohesion");
}

// The shipped energy data: a misplaced gap comes back strictly more stable than the given path
// (scored with the same loop and stack terms), and the strands keep their letters.
TEST(ReAlignShipped, DoubtfulAlignmentIsImproved) {
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(VELTRANE_DATA_DIR) / "stack.dgd"));
    const TNemtor model(VELTRANE_DATA_DIR);
    struct Given {
        const char* s1;
        const char* s2;
        std::vector<std::pair<int, int>> helices;  // first pair and length of each given helix
        const char* out1;
        const char* out2;
    };
    const Given given[] = {
        {"cgtacgatgcatgcgc", "cgta-cgtgcatgcgc", {{0, 4}}, "cgtacgatgcatgcgc", "cgtacg-tgcatgcgc"},
        {"gcatgacagtc", "gcat-gcagtc", {{0, 4}, {6, 5}}, "gcatgacagtc", "gcatg-cagtc"},
    };
    for (const Given& g : given) {
        SCOPED_TRACE(g.s1);
        const TBuffer a(g.s1), b(g.s2);
        const int n = static_cast<int>(std::string(g.s1).size());
        TReAlign r(a.at0(), b.at0(), n, model, 3);
        const TdGdH w = r.total_weight();
        ASSERT_TRUE(w.is_ok());
        std::string o1(r.length(), ' '), o2(r.length(), ' ');
        ASSERT_TRUE(r.get_alignment(&o1[0], &o2[0], r.length()));
        EXPECT_EQ(o1, g.out1);
        EXPECT_EQ(o2, g.out2);
        const auto ungapped = [](std::string s) {
            s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
            return s;
        };
        EXPECT_EQ(ungapped(o1), ungapped(g.s1));
        EXPECT_EQ(ungapped(o2), ungapped(g.s2));

        // the given path: its helices in strand-1 and strand-2 positions, joined by their loops
        const TBuffer u1(ungapped(g.s1)), u2(ungapped(g.s2));
        const THelixScorer scorer = scorer_of(model, u1, u2);
        TVertexNumbers numbers;
        std::deque<TStem> h;  // helices do not move
        int p1 = 0, p2 = 0;
        for (int c = 0, k = 0; c < n && k < static_cast<int>(g.helices.size()); ++c) {
            if (c == g.helices[k].first)
                h.emplace_back(numbers, std::make_pair(p1, p2), g.helices[k++].second);
            p1 += g.s1[c] != '-';
            p2 += g.s2[c] != '-';
        }
        char kind = 0;
        TdGdH path = scorer.score_loop(nullptr, &h.front(), kind);
        for (std::size_t k = 0; k < h.size(); ++k) {
            path += scorer.score_stem(&h[k]);
            path += scorer.score_loop(&h[k], k + 1 < h.size() ? &h[k + 1] : nullptr, kind);
        }
        EXPECT_LT(w.dG, path.dG);
    }
}

}  // namespace
