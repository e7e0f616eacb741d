// Duplex scoring: column states, motif scores, duplex ends, messages and the doubtful-alignment
// test, on a hand-built model and on the shipped data directory.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/TThermODyn.h"
#include "nemtor/coding.h"
#include "dgdh/tests/fatal_message.h"
#include "nemtor/tests/test_support.h"

using namespace NearestNeighbour;
using nemtor_test::bit;
using nemtor_test::Duplex;

namespace {

// Watson-Crick stacks of the 1998 unified set (dG37, dH in kcal/mol) by top-strand step;
// each step's strand-reversed twin shares the cell.
void set_wc_stacks(TNemTables& t) {
    struct Step {
        const char* top;
        float dg, dh;
    } steps[] = {
        {"aa", -1.00f, -7.9f}, {"at", -0.88f, -7.2f}, {"ta", -0.58f, -7.2f}, {"ca", -1.45f, -8.5f},
        {"gt", -1.44f, -8.4f}, {"ct", -1.28f, -7.8f}, {"ga", -1.30f, -8.2f}, {"cg", -2.17f, -10.6f},
        {"gc", -2.24f, -9.8f}, {"gg", -1.84f, -8.0f},
    };
    for (const Step& s : steps) {
        t.stack_dg.at(base_code(s.top[0]), base_code(s.top[1])) = s.dg;
        t.stack_dh.at(base_code(s.top[0]), base_code(s.top[1])) = s.dh;
    }
}

// Tables with the published stacks, initiation and terminal A.T penalty, zero dangling ends
// and terminal mismatches, and a few loop sizes; each test builds its model from them.
class HandModel : public ::testing::Test {
  protected:
    void SetUp() override {
        set_wc_stacks(tables);
        tables.initiation = TdGdH(1.96, 0.2);
        tables.terminal_at = TdGdH(0.05, 2.2);
        for (auto& row : tables.dangle_dg)
            for (float& v : row) v = 0;
        for (auto& row : tables.dangle_dh)
            for (float& v : row) v = 0;
        for (auto& row : tables.tstacki_dg)
            for (float& v : row) v = 0;
        for (auto& row : tables.tstacki_dh)
            for (float& v : row) v = 0;
        tables.bulge_dg[0] = 4.0f;
        tables.bulge_dg[29] = 5.9f;
        tables.interior_dg[13] = 5.4f;
        tables.max_correction = 3.0f;
    }
    // Every element of the 1x1 loop cell of two closing pairs.
    void set_sim2_cell(int c1, int c2, float v) {
        for (float& x : tables.sim2_dg.at(c1, c2)) x = v;
        for (float& x : tables.sim2_dh.at(c1, c2)) x = 0;
    }
    std::vector<int> states(const Duplex& d) {
        const TNemtor m(tables);
        TThermODyn t(m);
        t.attach(d.s1(), d.s2(), d.n());
        std::vector<int> out;
        for (int i = 0; i < d.n(); ++i) {
            TdGdH le, se;
            int ll, sl;
            out.push_back(t.step(i, le, ll, se, sl));
        }
        return out;
    }
    TdGdH score(const Duplex& d, std::vector<TNemMessageInfo>& msgs) {
        const TNemtor m(tables);
        TThermODyn t(m);
        return score_duplex(d.s1(), d.s2(), d.n(), t, msgs);
    }
    TNemTables tables;  // changed by a test before it builds a model
};

// ---------------------------------------------------------------- column states

TEST_F(HandModel, ColumnStates) {
    struct Case {
        const char* s1;
        const char* s2;
        std::vector<int> expected;
        const char* why;
    } cases[] = {
        {"acgt", "acgt", {0, 2, 2, 2}, "perfect match"},
        {"tacgt", "-acgt", {1, 0, 2, 2, 2}, "5' overhang"},
        {"gcagc", "gccgc", {0, 2, 1, 3, 2}, "1x1 loop"},
        {"gca-gc", "gc-cgc", {0, 2, 1, 1, 3, 2}, "1x1 loop with its letters in different columns"},
        {"gcaagc", "gcccgc", {0, 2, 1, 1, 4, 2}, "2x2 loop"},
        {"gca-gc", "gcccgc", {0, 2, 1, 1, 5, 2}, "1x2 loop"},
        {"gcagc", "gc-gc", {0, 2, 1, 7, 2}, "single bulge"},
        {"gcaagc", "gc--gc", {0, 2, 1, 1, 0, 2}, "two-base bulge is a generic loop"},
        {"gcaaagc", "gccccgc", {0, 2, 1, 1, 1, 0, 2}, "3x3 loop"},
    };
    for (const Case& c : cases) EXPECT_EQ(states(Duplex(c.s1, c.s2)), c.expected) << c.why;
}

TEST_F(HandModel, ImpossibleCounterStateIsAFatalCondition) {
    const Duplex d("gcgc", "gcgc");
    const TNemtor m(tables);
    TThermODyn t(m);
    t.attach(d.s1(), d.s2(), d.n());
    t.cur.len = 2;
    t.cur.gaps1 = 2;
    t.cur.gaps2 = 2;
    EXPECT_EQ(fatal_test::fatal_message([&] { t.get_curr_state(1); }),
              "\nError TThermODyn::get_curr_state: wrong state!");
}

TEST_F(HandModel, TwoLoopsSeparatedByLonePairMergeIntoOne) {
    // G C [aaa/ccc] G [aaa/ccc] G C: one 7x7 loop with the lone pair as a loop column
    const Duplex d("gcaaagaaagc", "gccccgcccgc");
    EXPECT_EQ(states(d), (std::vector<int>{0, 2, 1, 1, 1, 0, 1, 1, 1, 0, 2}));

    const TNemtor m(tables);
    TThermODyn t(m);
    t.attach(d.s1(), d.s2(), d.n());
    TdGdH le, se;
    int ll = 0, sl = 0;
    for (int i = 0; i <= 10; ++i) t.step(i, le, ll, se, sl);
    EXPECT_EQ(ll, 7);
    EXPECT_NEAR(le.dG, 5.4, 1e-6);  // interior loop of 14, zero terminal mismatches

    std::vector<TNemMessageInfo> msgs;
    const TdGdH r = score(d, msgs);
    // stacks GC + GC, loop 5.4, initiation 1.96: -2.24 - 2.24 + 5.4 + 1.96
    EXPECT_NEAR(r.dG, 2.88, 1e-5);
    EXPECT_TRUE(msgs.empty());
}

// ---------------------------------------------------------------- whole duplexes, hand model

struct ScoreCase {
    std::string s1;
    std::string s2;  // empty: the same string (perfect-match mode)
    double dG, dH;
    const char* why;
};

// Scores every case on the model: totals within tol, no flags and no message.
template <std::size_t N>
void expect_scores(const TNemtor& model, const ScoreCase (&cases)[N], double tol) {
    for (const ScoreCase& c : cases) {
        const Duplex d(c.s1, c.s2.empty() ? c.s1 : c.s2);
        std::vector<TNemMessageInfo> msgs;
        TThermODyn t(model);
        const TdGdH r = !c.s2.empty() ? score_duplex(d.s1(), d.s2(), d.n(), t, msgs)
                                      : score_duplex(d.s1(), d.s1(), d.n(), t, msgs);
        EXPECT_NEAR(r.dG, c.dG, tol) << c.why;
        EXPECT_NEAR(r.dH, c.dH, tol) << c.why;
        EXPECT_EQ(r.flags, 0) << c.why;
        EXPECT_TRUE(msgs.empty()) << c.why;  // warning-free motifs make no message
    }
}

TEST_F(HandModel, DuplexTotalsAreSumsOfTheirMotifs) {
    const ScoreCase cases[] = {
        // AC -1.44, CG -2.17, GT -1.44; init 1.96; two A.T ends 2 x 0.05
        {"acgt", "", -2.99, -22.8, "acgt against itself"},
        {"acgt", "acgt", -2.99, -22.8, "acgt, two strings"},
        // GC -2.24, CA -1.45, AT -0.88, TG -1.45, GC -2.24; init 1.96
        {"gcatgc", "gcatgc", -6.30, -43.6, "G.C ends"},
        // GG GA AC CT TT TC(across the bulge) CA AG GC = -13.13; bulge 4.0; init 1.96
        {"ggacttacagc", "ggactt-cagc", -7.17, -74.4, "single bulge"},
        // GC GC, bulge of 300 = 5.9 + 0.0019872 x 310.15 x ln 10, init 1.96 (gap counts above 255)
        {"gc" + std::string(300, '-') + "gc", "gc" + std::string(300, 'a') + "gc", 4.79915, -19.4,
         "bulge of 300 bases"},
    };
    expect_scores(TNemtor(tables), cases, 1e-4);
}

TEST_F(HandModel, LonePairAfterLastStackCountsOnlyWhenItBeatsTheDanglingEnd) {
    // G C G C [a/c] C.I: the 1x1 loop closed by C.I (read as C.G, a warning)
    const Duplex d("gcgcac", "gcgcci");
    for (const double v : {-0.5, 0.5}) {
        set_sim2_cell(1, 1, static_cast<float>(v));
        std::vector<TNemMessageInfo> msgs;
        const TdGdH r = score(d, msgs);
        if (v < 0) {
            // GC CG GC = -6.65, init 1.96, loop -0.5 (beats the dangling end at 0)
            EXPECT_NEAR(r.dG, -5.19, 1e-5);
            EXPECT_EQ(r.flags, bit(W_I2G_APR_NM));
            ASSERT_EQ(msgs.size(), 1u);
            std::string text;
            msgs[0].to_text(text);
            EXPECT_EQ(text,
                      "\nState=3:SINT2\nCord=(3,3,5,5)\nResult=OK\nWarnings= {3:W_I2G_APR_NM}");
        } else {
            EXPECT_NEAR(r.dG, -4.69, 1e-5);  // ends at the last stack, no message
            EXPECT_EQ(r.flags, 0);
            EXPECT_TRUE(msgs.empty());
        }
    }
}

TEST_F(HandModel, HeadMotifMessagesGoInFront) {
    // C.I [a/c] G C G C.I: 1x1 loop before the first stack, then a stack with C.I read as C.G
    const Duplex d("cagcgc", "icgcgi");
    set_sim2_cell(1, 2, -0.5f);
    std::vector<TNemMessageInfo> msgs;
    const TdGdH r = score(d, msgs);
    // GC CG G(C.I as GC) = -6.65, init 1.96, head loop -0.5
    EXPECT_NEAR(r.dG, -5.19, 1e-5);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].state, 3);
    EXPECT_EQ(msgs[0].pos1, 2);
    EXPECT_EQ(msgs[0].len1, 1);
    EXPECT_EQ(msgs[1].state, 2);
    EXPECT_EQ(msgs[1].pos1, 5);
    EXPECT_EQ(msgs[1].len1, 0);
}

TEST_F(HandModel, DuplexWithoutPairsIsAnError) {
    std::vector<TNemMessageInfo> msgs;
    const TdGdH r = score(Duplex("aaa", "ccc"), msgs);
    EXPECT_FALSE(r.is_ok());
    EXPECT_TRUE(r.is_zero());
    EXPECT_TRUE(msgs.empty());
    EXPECT_FALSE(score(Duplex("", ""), msgs).is_ok());
}

TEST_F(HandModel, DuplexWithoutStackKeepsItsEndsAndInitiation) {
    // overhang, then G [a/c] G: a 1x1 loop but no stack
    set_sim2_cell(2, 2, -3.0f);
    std::vector<TNemMessageInfo> msgs;
    const TdGdH r = score(Duplex("cgag", "-gcg"), msgs);
    EXPECT_NEAR(r.dG, 1.96, 1e-6);
    EXPECT_TRUE(r.is_ok());
}

TEST_F(HandModel, EndWithoutPairWritesItsMessage) {
    const Duplex d("aca", "cac");
    const TNemtor m(tables);
    TThermODyn t(m);
    t.attach(d.s1(), d.s2(), d.n());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(t.score5term(0).is_zero());
    EXPECT_TRUE(t.score3term(2).is_zero());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TThermODyn::score5term(): wrong 5'-dangling end accounted!"
              "\nError TThermODyn::score3term(): wrong 3'-dangling end accounted!");
}

// ---------------------------------------------------------------- doubtful alignments

TEST_F(HandModel, AlignmentDoubtfulRules) {
    struct Case {
        std::string s1, s2;
        bool doubtful;
        int count;  // -7: left untouched
        const char* why;
    } cases[] = {
        {"gcta-gc", "gctaagc", true, -7, "gap in strand 1 could shift"},
        {"gctaagc", "gcta-gc", true, -7, "gap in strand 2 could shift"},
        // column 2 is G.T beside C.G (a pair of the duplex); strand-1 t at 3 = strand-2 t at 4
        {"ccgttcc", "cca-tcc", true, -7, "gap in strand 2 next to a G.T pair could shift"},
        {"ggac-tcagc", "ggacgtcagc", false, 9, "gap that cannot shift"},
        {"ggac-atcagc", "ggacg-tcagc", true, 9, "gaps on both strands in one gapped run"},
        {"gc-aggacc", "gctaggacc", true, 8, "two pairs, a gap, then pairs"},
        {"gcaaggacc", "gctaggacc", false, 8, "two pairs, a mismatch, then pairs"},
        {std::string(100, 'g'), std::string(70, 'g') + std::string(30, 'c'), false, 70,
         "70 of 100 pair"},
        {std::string(100, 'g'), std::string(69, 'g') + std::string(31, 'c'), true, 69,
         "69 of 100 pair"},
    };
    const TNemtor m(tables);
    for (const Case& c : cases) {
        const Duplex d(c.s1, c.s2);
        int count = -7;
        EXPECT_EQ(alignment_doubtful(d.s1(), d.s2(), d.n(), m, count), c.doubtful) << c.why;
        EXPECT_EQ(count, c.count) << c.why;
    }
}

// ---------------------------------------------------------------- shipped data directory

class ShippedModel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string dir = nemtor_test::shipped_data_dir();
        if (std::ifstream(dir + "/miscloop.dgd").good()) model_ = std::make_unique<TNemtor>(dir);
    }
    static void TearDownTestSuite() { model_.reset(); }
    static std::unique_ptr<TNemtor> model_;
};
std::unique_ptr<TNemtor> ShippedModel::model_;

TEST_F(ShippedModel, DuplexesMatchThePublishedNearestNeighbourSums) {
    ASSERT_TRUE(model_) << "no energy data in " << nemtor_test::shipped_data_dir();
    // 1998 unified stacks, dG37 = dH - 310.15 dS/1000; initiation 1.94 / 0.2; terminal A.T
    // 0.06 / 2.2 per A.T end; single-base bulge 2.17 / 0;
    // dangling ends (Bommarito 2000), internal mismatches, bulge and inosine stacks as named.
    const ScoreCase cases[] = {
        // AC -1.45, CG -2.16, GT -1.45 = -5.06; init 1.94; A.T ends 0.12
        // (dH -8.4 - 10.6 - 8.4 + 0.2 + 4.4)
        {"acgt", "", -3.00, -22.8, "acgt against itself"},
        // GC -2.23, CA -1.46, AT -0.87, TG -1.46, GC -2.23 = -8.25; init 1.94
        // (dH -9.8 - 8.5 - 7.2 - 8.5 - 9.8 + 0.2)
        {"gcatgc", "gcatgc", -6.31, -43.6, "G.C ends"},
        // CG GT TA AC CG GT TT TA AG GC = -2.16 - 1.45 - 0.59 - 1.45 - 2.16 - 1.45 - 1.01 - 0.59
        // - 1.29 - 2.23 = -14.38; init 1.94
        // (dH -10.6 - 8.4 - 7.2 - 8.4 - 10.6 - 8.4 - 7.9 - 7.2 - 7.8 - 9.8 + 0.2)
        {"cgtacgttagc", "cgtacgttagc", -12.44, -86.1, "eleven pairs"},
        // gcatgc -6.31 / -43.6 plus T dangling 5' of G.C: -0.62 / -4.9
        {"tgcatgc", "-gcatgc", -6.93, -48.5, "5' overhang on strand 1"},
        // and T dangling 5' of the partner's G (strand 2 overhang at the 3' end): -0.62 / -4.9
        {"tgcatgc-", "-gcatgca", -7.55, -53.4, "overhangs at both ends"},
        // GG GA AC CT -5.88, TA/AA 0.70, GA/CA 0.14 (A.A mismatch), CA AG GC -4.98; init 1.94
        // (dH -8.0 - 8.2 - 8.4 - 7.8 + 4.7 - 2.9 - 8.5 - 7.8 - 9.8 + 0.2)
        {"ggactacagc", "ggacttcagc", -8.08, -56.5, "single internal A.A mismatch"},
        // GG GA AC CT TT TC CA AG GC -13.18, bulge of one 2.17; init 1.94
        // (dH -8.0 - 8.2 - 8.4 - 7.8 - 7.9 - 8.2 - 8.5 - 7.8 - 9.8 + 0.2)
        {"ggacttacagc", "ggactt-cagc", -9.07, -74.4, "single-base bulge"},
        // GG GA -3.14, AI/TC -0.99, AC/TI -0.92, TT TC CA AG GC -7.30; init 1.94
        // (dH -8.0 - 8.2 - 8.9 - 8.8 - 7.9 - 8.2 - 8.5 - 7.8 - 9.8 + 0.2)
        {"ggaittcagc", "ggagttcagc", -10.41, -75.9, "inosine opposite C"},
    };
    expect_scores(*model_, cases, 0.01);
}

TEST_F(ShippedModel, FrayedAtEndBeatsTheClosedPairWhenItsDanglesAreStronger) {
    ASSERT_TRUE(model_);
    // 5'-CGTTGA-3': CG GT TT TG -6.08; the 3' A.T pair opens: GA dangle -0.89 and the partner's
    // T 5' of C -0.62 replace GA -1.31 and its penalty 0.06; init 1.94
    // (dH -10.6 - 8.4 - 7.9 - 8.5 - 2.1 - 4.0 + 0.2)
    const Duplex d("cgttga", "cgttga");
    std::vector<TNemMessageInfo> msgs;
    TThermODyn t(*model_);
    const TdGdH r = score_duplex(d.s1(), d.s2(), d.n(), t, msgs);
    EXPECT_NEAR(r.dG, -5.65, 0.01);
    EXPECT_NEAR(r.dH, -41.3, 0.01);
}

}  // namespace
