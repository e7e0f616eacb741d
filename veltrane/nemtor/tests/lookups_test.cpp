// Lookups on small hand-built tables: each test fills only the cells it reads, then builds
// the model of those tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemtor.h"
#include "nemtor/coding.h"
#include "dgdh/tests/fatal_message.h"
#include "nemtor/tests/test_support.h"

using namespace NearestNeighbour;
using nemtor_test::bit;
using nemtor_test::Duplex;

namespace {

class LookupsTest : public ::testing::Test {
  protected:
    TNemTables t;  // the tables of the models the test builds
};

// ---------------------------------------------------------------- is_pair

struct PairCase {
    const char* s1;
    const char* s2;
    int pos;
    bool expected;
    const char* why;
};

TEST_F(LookupsTest, IsPairFollowsWobbleAndInosineRules) {
    const std::vector<PairCase> cases = {
        {"agc", "agc", 1, true, "Watson-Crick"},
        {"aca", "aaa", 1, false, "mismatch"},
        {"a-c", "agc", 1, false, "gap"},
        {"agc", "cag", 1, false, "G.T flanked by mismatches on both sides"},
        {"aga", "aac", 1, true, "G.T next to a Watson-Crick pair"},
        {"atc", "ccg", 1, false, "T.G flanked by mismatches"},
        {"aca", "aia", 1, true, "C.I pairs as C.G"},
        {"aaa", "aia", 1, true, "A.I (no G pair) between Watson-Crick pairs"},
        {"aac", "aia", 1, false, "A.I next to a mismatch"},
        {"gaa", "aia", 1, false, "A.I next to a G.T wobble"},
        {"aia", "a-a", 1, false, "inosine opposite a gap"},
        {"aia", "ana", 1, false, "inosine opposite an unknown letter"},
    };
    const TNemtor m(t);
    for (const PairCase& c : cases) {
        const Duplex d(c.s1, c.s2);
        EXPECT_EQ(m.is_pair(d.strands(), TPos{c.pos, c.pos}), c.expected) << c.why;
    }
}

TEST_F(LookupsTest, IsPairOfTwoInosinesNeedsTheirTandemEntry) {
    // I.A twice (no G pair): a pair only when the tandem table holds the step
    const Duplex d("aiia", "atta");
    EXPECT_FALSE(TNemtor(t).is_pair(d.strands(), TPos{1, 1}));
    t.tandem_dg.v[0] = -0.5f;  // I.A followed by I.A
    const TNemtor m(t);
    EXPECT_TRUE(m.is_pair(d.strands(), TPos{1, 1}));
    EXPECT_TRUE(m.is_pair(d.strands(), TPos{2, 2}));
}

TEST_F(LookupsTest, SelfModeCountsEveryColumnAsPair) {
    const std::string buf = std::string(1, '\0') + "acnt" + '\0';
    const TStrands s{buf.data() + 1, buf.data() + 1};
    const TNemtor m(t);
    EXPECT_TRUE(m.is_pair(s, TPos{2, 2}));
}

// ---------------------------------------------------------------- stacks

TEST_F(LookupsTest, StackIsStrandSymmetric) {
    t.stack_dg.at(0, 1) = -1.44f;  // 5'-AC-3'/3'-TG-5'
    t.stack_dh.at(0, 1) = -8.4f;
    const TNemtor m(t);
    for (const char* s : {"ac", "gt"}) {  // the same step read from either strand
        const Duplex d(s, s);
        const TdGdH r = m.get_stack(d.strands(), TPos{0, 0}, TPos{1, 1});
        EXPECT_NEAR(r.dG, -1.44, 1e-6) << s;
        EXPECT_NEAR(r.dH, -8.4, 1e-5) << s;
        EXPECT_EQ(r.flags, 0);
    }
    const Duplex d("gac", "gac");
    const TdGdH across = m.stack_across(d.strands(), 2, 1);  // columns 0 and 2
    EXPECT_NEAR(across.dG, t.stack_dg.at(2, 1), 1e-6);
}

TEST_F(LookupsTest, StackErrorsCarryTheErrorBitAndMessage) {
    struct Case {
        const char* s1;
        const char* s2;
        const char* message;
    } cases[] = {
        {"ac", "aa",
         "\nError TdGdH TNemtor::get_stack()const: stacking with missmatch is not supported!"},
        {"an", "an", "\nError TdGdH TNemtor::get_stack()const: unrecognized base pair!"},
        {"au", "au", "\nError TdGdH TNemtor::get_stack()const: unrecognized base pair!"},
    };
    const TNemtor m(t);
    for (const Case& c : cases) {
        const Duplex d(c.s1, c.s2);
        ::testing::internal::CaptureStderr();
        const TdGdH r = m.get_stack(d.strands(), TPos{0, 0}, TPos{1, 1});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(r.is_ok());
        EXPECT_TRUE(r.is_zero());
    }
}

TEST_F(LookupsTest, InosineStackFallsBackToGuanine) {
    t.stack_dg.at(0, 1) = -1.44f;
    t.stack_dh.at(0, 1) = -8.4f;
    const TNemtor m(t);
    const Duplex ci("ac", "ai");  // A.T then C.I
    TdGdH r = m.get_stack(ci.strands(), TPos{0, 0}, TPos{1, 1});
    EXPECT_NEAR(r.dG, -1.44, 1e-6);  // C.I read as C.G
    EXPECT_EQ(r.flags, bit(W_I2G_APR_NM));

    const Duplex ai("aa", "ai");  // A.I read as A.G is no pair
    r = m.get_stack(ai.strands(), TPos{0, 0}, TPos{1, 1});
    EXPECT_EQ(r.dG, kUnset);
    EXPECT_EQ(r.dH, kUnset);
    EXPECT_EQ(r.flags, bit(W_NE_NM));

    t.istack_dg[0][1] = -0.92f;  // 5'-AC-3'/3'-TI-5'
    t.istack_dh[0][1] = -8.8f;
    const TNemtor with_istack(t);
    r = with_istack.get_stack(ci.strands(), TPos{0, 0}, TPos{1, 1});
    EXPECT_NEAR(r.dG, -0.92, 1e-6);
    EXPECT_EQ(r.flags, 0);
}

TEST_F(LookupsTest, InosineStackReadsFirstPairFromTheOtherStrand) {
    // C.I then A.T is 5'-TI-3'/3'-AC-5' from the other strand: row T.A, column I.C
    t.istack_dg[3][5] = -0.50f;
    t.istack_dh[3][5] = -5.9f;
    const TNemtor m(t);
    const Duplex d("ca", "ia");
    const TdGdH r = m.istack(d.strands(), TPos{0, 0}, TPos{1, 1});
    EXPECT_NEAR(r.dG, -0.50, 1e-6);
    EXPECT_NEAR(r.dH, -5.9, 1e-5);

    const Duplex none("ca", "ca");
    ::testing::internal::CaptureStderr();
    const TdGdH e = m.istack(none.strands(), TPos{0, 0}, TPos{1, 1});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TNemtor::istack: No innosine in the stacking pair accounted!");
    EXPECT_FALSE(e.is_ok());
}

TEST_F(LookupsTest, InosineOppositeNonBaseNeverReadsOutsideTheTables) {
    // i over u has class 6 but no inosine pair index; i over - is no pair at all
    const TNemtor m(t);
    for (const char* s2 : {"iu", "i-", "ui"}) {
        const Duplex d("ii", s2);
        const TdGdH r = m.istack(d.strands(), TPos{0, 0}, TPos{1, 1});
        EXPECT_TRUE(r.is_zero()) << s2;
    }
}

// ---------------------------------------------------------------- tandem inosine steps

TEST_F(LookupsTest, TandemIndexAddressesTheTwentyFiveEntries) {
    for (int k = 0; k < 25; ++k) t.tandem_dg.v[k] = static_cast<float>(100 + k);
    struct Case {
        int a, b;
        float expected;
    } cases[] = {
        {8, 8, 124},  // I.I twice
        {1, 2, 109},  // a + 4b
        {4, 6, 102},  // both from the other strand: rev(6) + 4 rev(4) = 2
        {5, 4, 104},  // rev(4) + 4 rev(5) = 4
        {1, 5, 117},  // self-complementary: rev(5) = 1
        {5, 1, 121},  // rev(1) = 5
        {1, 6, 0},    // mixed, not self-complementary
        {8, 0, 0},   {2, 8, 0},
        {8, 4, 0},  // I.I with a single inosine: no entry (must not read past the table)
        {8, 7, 0},   {4, 8, 0},
        {7, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.tandem_dg.Index(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST_F(LookupsTest, TandemOfIIWithSingleInosineFallsBackToUnsetGuanineStack) {
    for (int k = 0; k < 25; ++k) t.tandem_dg.v[k] = t.tandem_dh.v[k] = -1.0f;
    const TNemtor m(t);
    const Duplex d("ii", "it");  // I.I then I.A
    const TdGdH r = m.get_stack(d.strands(), TPos{0, 0}, TPos{1, 1});
    EXPECT_EQ(r.dG, kUnset);
    EXPECT_EQ(r.flags, bit(W_NE_NM));
}

TEST_F(LookupsTest, TandemIndexOutOfRangeIsAFatalCondition) {
    for (const auto& [a, b] : {std::pair{9, 0}, std::pair{0, -1}})
        EXPECT_EQ(fatal_test::fatal_message([&] { t.tandem_dg.Index(a, b); }),
                  "\nError TNemtor::TTandemI::Index(): wrong parameter!")
            << a << " " << b;
}

// ---------------------------------------------------------------- terminal mismatches

class TerminalMismatchTest : public LookupsTest {
  protected:
    void SetUp() override {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 12; ++c) {
                t.tstacki_dg[r][c] = static_cast<float>(100 * r + c);
                t.tstacki_dh[r][c] = -static_cast<float>(100 * r + c);
            }
    }
};

TEST_F(TerminalMismatchTest, OpenAndCloseReadTheirStrands) {
    const TNemtor m(t);
    // A.T then A opposite G (mismatch AG = 2)
    const Duplex open("aa", "ac");
    TdGdH r = m.iloopapp_open(open.strands(), TPos{0, 0});
    EXPECT_EQ(r.dG, 2);
    EXPECT_EQ(r.dH, -2);
    EXPECT_EQ(r.flags, 0);
    // A opposite G then A.T: 5'-TG-3'/3'-AA-5' from the other strand, row T.A, mismatch GA = 6
    const Duplex close("aa", "ca");
    r = m.iloopapp_close(close.strands(), TPos{1, 1});
    EXPECT_EQ(r.dG, 306);
    // both ends of a 1x2 loop: A.T [A / A C] C.G; closing: A opposite G before C.G, read from
    // the other strand as row G.C (2), mismatch GA (6); opening: A.T then A opposite G (2)
    const Duplex loop("aac", "accc");
    r = m.iloop_ends(loop.strands(), TPos{2, 3}, 1, 2);
    EXPECT_EQ(r.dG, 206 + 2);
    EXPECT_EQ(r.dH, -206 - 2);
}

TEST_F(TerminalMismatchTest, InosineSubstitutionsAndErrors) {
    for (int k = 0; k < 25; ++k) t.tandem_dg.v[k] = 0;
    t.tandem_dg.v[17] = -0.3f;
    const TNemtor m(t);
    struct Case {
        const char* s1;
        const char* s2;
        double dG;
        int flags;
        const char* why;
    } cases[] = {
        {"ci", "ig", -0.3, bit(W_ICLS_NM), "inosine in pair and mismatch: tandem inosine table"},
        {"cc", "ia", 105, bit(W_I2G_APR_NM), "C.I read as C.G, mismatch C.A"},
        {"ai", "aa", 8, bit(W_I2G_APR_NM), "mismatch I.A read as G.A"},
    };
    for (const Case& c : cases) {
        const Duplex d(c.s1, c.s2);
        const TdGdH r = m.iloopapp_open(d.strands(), TPos{0, 0});
        EXPECT_NEAR(r.dG, c.dG, 1e-6) << c.why;
        EXPECT_EQ(r.flags, c.flags) << c.why;
    }
    const Duplex wc("ac", "ac");  // a Watson-Crick pair is no terminal mismatch
    ::testing::internal::CaptureStderr();
    const TdGdH e = m.iloopapp_open(wc.strands(), TPos{0, 0});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError Nemtor::iloopapp(): wrong therminal base pair!");
    EXPECT_FALSE(e.is_ok());
    EXPECT_TRUE(e.is_zero());
}

TEST_F(TerminalMismatchTest, GappedLoopCountsInnerStacks) {
    t.stack_dg.at(0, 1) = -1.44f;
    t.stack_dh.at(0, 1) = -8.4f;
    const TNemtor m(t);
    // columns A.T [c a - / - c g] T.A: gap-free strands "acat" over "acgt"
    const Duplex d("aca-t", "a-cgt");
    const TdGdH r = m.iloop_ends_gapped(d.strands(), 4, 3);
    // 5' side: stack A.T/C.G, then the open mismatch after C.G (mismatch AC = 1): row 1 col 1;
    // 3' side: mismatch A opposite C before T.A: row A.T (0), swapped mismatch 3
    EXPECT_NEAR(r.dG, -1.44 + 101 + 3, 1e-5);
    EXPECT_EQ(r.flags, bit(W_INLSTACK_NM));

    // A gapped "loop" that pairs through: columns A.T [c a - / - c a] T.A read "acat" on both
    // strands; its three stacks count once each, with no terminal mismatch:
    // A.T/C.G -1.44 + C.G/A.T -2.0 + A.T/T.A -0.25 = -3.69 (counted twice it would be -7.38).
    t.stack_dg.at(1, 0) = -2.0f;
    t.stack_dg.at(0, 3) = -0.25f;
    const TNemtor more_stacks(t);
    const Duplex through("aca-t", "a-cat");
    const TdGdH all = more_stacks.iloop_ends_gapped(through.strands(), 4, 3);
    EXPECT_NEAR(all.dG, -3.69, 1e-5);
    EXPECT_EQ(all.flags, bit(W_INLSTACK_NM));

    const Duplex plain("aaact", "acagt");  // no gap next to either closing pair
    EXPECT_EQ(m.iloop_ends_gapped(plain.strands(), 4, 3).dG,
              m.iloop_ends(plain.strands(), TPos{4, 4}, 3, 3).dG);
}

// ---------------------------------------------------------------- small internal loops

TEST_F(LookupsTest, Sim2IsStrandSymmetricAndReadsGappedMismatch) {
    std::vector<float>& cell = t.sim2_dg.at(0, 0);  // A.T ... A.T, shared with T.A ... T.A
    for (int k = 0; k < 12; ++k) cell[k] = static_cast<float>(k);
    const TNemtor m(t);
    const Duplex fwd("aaa", "aca");  // A opposite G between two A.T
    const Duplex rev("tgt", "ttt");  // the same loop read from the other strand
    EXPECT_EQ(m.get_sim2(fwd.strands(), TPos{2, 2}).dG, 6);
    EXPECT_EQ(m.get_sim2(rev.strands(), TPos{2, 2}).dG, 6);
    // mismatch letters in different columns
    const Duplex gapped("aa-a", "a-ca");
    EXPECT_EQ(m.sim2(gapped.strands(), 3, 2).dG, 6);

    const Duplex bad("aaa", "acc");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m.get_sim2(bad.strands(), TPos{2, 2}).is_ok());
    EXPECT_FALSE(m.sim2(bad.strands(), 2, 1).is_ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TdGdH TNemtor::get_sim2()const: unrecognized base pair!"
              "\nError TdGdH TNemtor::sim2()const: unrecognized base pair!");

    // Loop letters that pair with each other (a staggered pair of opposite gaps) are named as such.
    const Duplex paired("aga", "aga");
    const Duplex staggered("ag-a", "a-ga");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m.get_sim2(paired.strands(), TPos{2, 2}).is_ok());
    EXPECT_FALSE(m.sim2(staggered.strands(), 3, 2).is_ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TdGdH TNemtor::get_sim2()const: the letters of the 1x1 loop pair!"
              "\nError TdGdH TNemtor::sim2()const: the letters of the 1x1 loop pair!");
}

TEST_F(LookupsTest, Sim4IsStrandSymmetricAndGapped) {
    std::vector<float>& cell = t.sim4_dg.at(0, 0);
    for (int k = 0; k < 144; ++k) cell[k] = static_cast<float>(k);
    const TNemtor m(t);
    const Duplex fwd("acga", "aaaa");
    const Duplex rev("tttt", "tcgt");  // the same loop from the other strand
    EXPECT_EQ(m.sim4(fwd.strands(), TPos{3, 3}).dG, 129);
    EXPECT_EQ(m.sim4(rev.strands(), TPos{3, 3}).dG, 129);
    const Duplex gapped("ac-ga", "a-aaa");
    EXPECT_EQ(m.sim4(gapped.strands(), 4, 3).dG, 129);
}

TEST_F(LookupsTest, Sim4WithInosineInPairAndMismatchIsEstimatedAsLoop) {
    for (int k = 0; k < 30; ++k) t.interior_dg[k] = 1.0f + k;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 12; ++c) t.tstacki_dg[r][c] = -0.25f;
    const TNemtor m(t);
    // C.I closing pair with I opposite A next to it
    const Duplex d("cica", "iaaa");
    const TdGdH r = m.sim4(d.strands(), TPos{3, 3});
    EXPECT_TRUE(r.flags & bit(W_ILS_NM));
    EXPECT_NEAR(r.dG, m.loop(2, 2).dG + m.iloop_ends(d.strands(), TPos{3, 3}, 2, 2).dG, 1e-9);
    // interior loop of 4, the 3' terminal mismatch, and the 5' one from the (empty) tandem table
    EXPECT_NEAR(r.dG, 4.0 - 0.25 + 0.0, 1e-6);
    EXPECT_EQ(r.flags, bit(W_ICLS_NM) | bit(W_ILS_NM));
}

TEST_F(LookupsTest, Asint12KeyIsStrandSymmetricAndGapped) {
    for (int k = 0; k < kAsint12Size; ++k) t.asint12_dg.v[k] = static_cast<float>(k);
    const TNemtor m(t);
    // C.G [A / T A] G.C: key (CG, GC, A, 4T + A) = 384 + 128 + 0 + 12
    const Duplex one("cag", "ctag");
    EXPECT_EQ(m.asint12(one.strands(), TPos{2, 3}, 1).dG, 524);
    const Duplex one_gapped("ca-g", "ctag");
    EXPECT_EQ(m.asint12(one_gapped.strands(), 3, 2).dG, 524);
    // two letters on strand 1: read from the other strand, where it is C.G [T / T A] G.C
    const Duplex two("ctag", "cag");
    const Duplex two_other("ctg", "ctag");
    EXPECT_EQ(m.asint12(two.strands(), TPos{3, 2}, 2).dG, 572);
    EXPECT_EQ(m.asint12(two_other.strands(), TPos{2, 3}, 1).dG, 572);
    const Duplex two_gapped("ctag", "ca-g");
    EXPECT_EQ(m.asint12(two_gapped.strands(), 3, 2).dG, 572);
}

TEST_F(LookupsTest, Asint12InosineAndErrors) {
    for (int k = 0; k < kAsint12Size; ++k) t.asint12_dg.v[k] = 0.5f;
    for (int k = 0; k < 30; ++k) t.interior_dg[k] = 3.0f;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 12; ++c) t.tstacki_dg[r][c] = -0.25f;
    const TNemtor m(t);
    // inosine loop letter read as G
    const Duplex ino("cig", "ctag");
    TdGdH r = m.asint12(ino.strands(), TPos{2, 3}, 1);
    EXPECT_EQ(r.flags, bit(W_I2G_APR_NM));
    // A.I closing pair (no G pair): generic loop estimate (whose A.I terminal mismatch fails)
    const Duplex est("aag", "itcg");
    ::testing::internal::CaptureStderr();
    r = m.asint12(est.strands(), TPos{2, 3}, 1);
    const TdGdH parts = m.loop(1, 2) + m.iloop_ends(est.strands(), TPos{2, 3}, 1, 2);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.flags & bit(W_ILS_NM));
    EXPECT_NEAR(r.dG, parts.dG, 1e-9);
    EXPECT_NEAR(r.dG, 3.0 - 0.25, 1e-6);  // interior loop of 3 (no asymmetry term) + 3' mismatch

    ::testing::internal::CaptureStderr();
    const Duplex badpair("aag", "ctag");
    EXPECT_FALSE(m.asint12(badpair.strands(), TPos{2, 3}, 1).is_ok());
    const Duplex badbase("cng", "ctag");
    EXPECT_FALSE(m.asint12(badbase.strands(), TPos{2, 3}, 1).is_ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TNemtor::asint12: unknown base pair accounted!"
              "\nError TNemtor::asint12: unknown base accounted!");
}

// ---------------------------------------------------------------- loop sizes

TEST_F(LookupsTest, LoopSizeTermsWithExtrapolationInKcal) {
    for (int k = 0; k < 30; ++k) {
        t.bulge_dg[k] = 4.0f + 0.1f * k;
        t.interior_dg[k] = 2.0f + 0.2f * k;
    }
    t.max_correction = 3.0f;
    t.ninio_f[0] = 0.5f;
    t.ninio_f[3] = 0.6f;
    const TNemtor m(t);
    // R T = 0.0019872 kcal/(mol K) x 310.15 K = 0.61633 kcal/mol
    const double rt = 0.0019872 * 310.15;
    struct Case {
        int u1, u2;
        double dG;
        const char* why;
    } cases[] = {
        {1, 0, 4.0, "single bulge"},
        {0, 30, 6.9, "largest tabulated bulge"},
        {40, 0, 6.9 + rt * std::log(40.0 / 30.0), "bulge 40: 6.9 + 0.1773"},
        {70, 0, 6.9 + rt * std::log(70.0 / 30.0), "bulge 70: 6.9 + 0.5222"},
        {20, 20, 7.8 + rt * std::log(40.0 / 30.0), "interior 40"},
        {3, 1, 2.6 + 1.0, "interior 4, asymmetry min(3, 2 x 0.5)"},
        {6, 5, 4.0 + 0.6, "interior 11, asymmetry 1 x f(4)"},
        {2, 2, 2.6, "symmetric interior 4"},
    };
    for (const Case& c : cases) {
        const TdGdH r = m.loop(c.u1, c.u2);
        EXPECT_NEAR(r.dG, c.dG, 1e-5) << c.why;
        EXPECT_EQ(r.dH, 0.0) << c.why;
        EXPECT_EQ(r.flags, 0) << c.why;
    }
    t.max_correction = 0.8f;
    const TNemtor capped(t);
    EXPECT_NEAR(capped.loop(3, 1).dG, 2.6 + 0.8, 1e-5);  // capped asymmetry

    ::testing::internal::CaptureStderr();
    const TdGdH zero = m.loop(0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TNemtor::loop(): lopp of zero length accounted!");
    EXPECT_TRUE(zero.is_zero());
    EXPECT_TRUE(zero.is_ok());
}

// ---------------------------------------------------------------- dangling ends

TEST_F(LookupsTest, DanglingEndsReadTheirColumns) {
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            t.dangle_dg[r][c] = static_cast<float>(10 * r + c);
            t.dangle_dh[r][c] = -static_cast<float>(10 * r + c);
        }
    const TNemtor m(t);
    struct Case {
        const char* s1;
        const char* s2;
        bool five;  // dangle5 at column 1, else dangle3 at column 0
        double dG;
        int flags;
        const char* why;
    } cases[] = {
        {"-a", "-a", true, 0, 0, "gaps dangle nothing"},
        {"ca", "-a", true, 35, 0, "C 5' of A.T on strand 1: row T.A, column 4 + C"},
        {"-a", "ga", true, 31, 0, "partner C 3' of T: row T.A, column 3 - G"},
        {"ca", "ga", true, 66, 0, "both"},
        {"ac", "a-", false, 1, 0, "C 3' of A.T on strand 1: row A.T, column C"},
        {"a-", "ag", false, 5, 0, "partner C 5' of T: row A.T, column 7 - G"},
        {"ai", "a-", false, 2, bit(W_I2G_APR_NM), "dangling inosine read as G"},
        {"cg", "i-", false, 12, 0, "C.I closing pair read as C.G without a mark"},
    };
    for (const Case& c : cases) {
        const Duplex d(c.s1, c.s2);
        const TdGdH r =
            c.five ? m.dangle5(d.strands(), TPos{1, 1}) : m.dangle3(d.strands(), TPos{0, 0});
        EXPECT_EQ(r.dG, c.dG) << c.why;
        EXPECT_EQ(r.dH, -c.dG) << c.why;
        EXPECT_EQ(r.flags, c.flags) << c.why;
    }
    const Duplex mm("ca", "cc");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m.dangle5(mm.strands(), TPos{1, 1}).is_ok());
    EXPECT_FALSE(m.dangle3(mm.strands(), TPos{1, 1}).is_ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TdGdH TNemtor::dangle5()const: unrecognized base pair!"
              "\nError TdGdH TNemtor::dangle3()const: unrecognized base pair!");
}

}  // namespace
