// The melting reaction: input checks, compaction, scoring, messages and derived values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "nemtor/TThermODyn.h"
#include "reaction/reaction.h"
#include "realign/TReAlign.h"
#include "test_support.h"
#include "veltrane/client.h"

using namespace NearestNeighbour;
using reaction_test::perfect25;
using reaction_test::shared_model;

namespace {

struct Reaction {
    std::unique_ptr<TReaction> owned = std::make_unique<TReaction>(&shared_model());
    TReaction* r = owned.get();
    TReaction* operator->() const { return r; }
};

struct Outcome {
    int32_t ret = -1;
    std::int32_t flags = 0;
    std::uint32_t columns = 0;
    int32_t count = -1;
    int last_state = -1;
    std::int32_t last_flags = 0;
};

Outcome run(TReaction* r, const std::string& s1, const std::string& s2) {
    Outcome o;
    o.ret = r->compute(s1.data(), s2.data(), static_cast<uint32_t>(s1.size())) && r->valid();
    o.flags = r->last_result().flags;
    o.columns = r->column_count();
    const std::vector<TNemMessageInfo>& messages = r->last_messages();
    o.count = static_cast<int32_t>(messages.size());
    if (!messages.empty()) {
        o.last_state = messages.back().state;
        o.last_flags = messages.back().flags;
    }
    return o;
}

std::string repeat(const std::string& unit, std::size_t columns) {
    std::string s;
    while (s.size() < columns) s += unit;
    s.resize(columns);
    return s;
}

// The given alignment scored and realigned by hand, as the reference.
struct Reference {
    TdGdH given, realigned;
    int realigned_length = 0;
    bool doubtful = false;
};

Reference reference(const std::string& s1, const std::string& s2) {
    Reference ref;
    const int n = static_cast<int>(s1.size());
    std::string a1 = std::string(1, '\0') + s1 + '\0', a2 = std::string(1, '\0') + s2 + '\0';
    TThermODyn thermo(shared_model());
    std::vector<TNemMessageInfo> msgs;
    ref.given = score_duplex(&a1[1], &a2[1], n, thermo, msgs);
    int count = 0;
    ref.doubtful = alignment_doubtful(&a1[1], &a2[1], n, shared_model(), count);
    const ReAlignment::TReAlign re(&a1[1], &a2[1], n, shared_model(), 3);
    ref.realigned = re.total_weight();
    ref.realigned_length = re.length();
    return ref;
}

TEST(ReactionInput, RejectedInputGivesOneClosingMessage) {
    struct Case {
        const char* name;
        std::string s1, s2;
        std::int32_t flags;
        std::uint32_t columns;
    };
    const std::string ok1000 = repeat("acgtgcatcg", 1000);
    const Case cases[] = {
        {"empty", "", "", 129, 0},
        {"n in strand 1 stops the scan", "acgntacgt", "acgatacgt", 129, 3},
        {"u in strand 2", "acgtacgt", "acgtucgt", 129, 4},
        {"NUL is no strand letter", std::string("acg\0acg", 7), std::string("acg\0acg", 7), 129, 3},
        {"only double gaps", "---", "---", 129, 0},
        {"1001 columns", ok1000 + "a", ok1000 + "a", 129, 1001},
        {"identity exactly 0.5", "acgtacgt", "acgtgtac", 257, 8},
        {"identity below 0.5", "acgtacgt", "acatgtac", 257, 8},
        // Overhangs leave the denominator, but a poor core is still refused: 4 of 8.
        {"poor core between overhangs", "ttttacgtacgt----", "----acgtgtacaaaa", 257, 16},
        {"internal gaps count: 5 of 10", "acg----tac", "acgtttt-ac", 257, 10},
    };
    for (const Case& c : cases) {
        Reaction r;
        const Outcome o = run(r.r, c.s1, c.s2);
        EXPECT_EQ(o.ret, 0) << c.name;
        EXPECT_EQ(o.flags, c.flags) << c.name;
        EXPECT_EQ(o.columns, c.columns) << c.name;
        EXPECT_EQ(o.count, 1) << c.name;
        EXPECT_EQ(o.last_state, 10) << c.name;
        EXPECT_EQ(o.last_flags, c.flags) << c.name << ": the closing message carries the flags";
        EXPECT_EQ(r->valid(), false) << c.name;
        EXPECT_DOUBLE_EQ(r->last_result().dG, 0.0) << c.name;
    }
}

TEST(ReactionInput, AcceptedShapes) {
    const std::string ok1000 = repeat("acgtgcatcg", 1000);
    // 1000 columns once the double-gap column is dropped, from 1001 characters.
    const std::string gapped = ok1000.substr(0, 500) + "-" + ok1000.substr(500);
    struct Case {
        const char* name;
        std::string s1, s2;
        std::uint32_t columns;
    };
    const Case cases[] = {
        {"1000 columns", ok1000, ok1000, 1000},
        {"1000 columns after a double gap", gapped, gapped, 1000},
        {"double gap dropped", "acg-tg", "acg-tg", 5},
    };
    for (const Case& c : cases) {
        Reaction r;
        const Outcome o = run(r.r, c.s1, c.s2);
        EXPECT_EQ(o.ret, 1) << c.name;
        EXPECT_EQ(o.columns, c.columns) << c.name;
        EXPECT_EQ(r->valid(), true) << c.name;
    }
}

// Long overhangs on both ends: 8 pairs with 4 unpaired bases hanging off each end. Over all
// 16 columns the identity would be 8/16 = 0.5 (refused); over the 8 columns where both
// strands have a letter it is 1. The result is the given duplex or a strictly more stable
// realignment, as for any doubtful alignment.
TEST(ReactionInput, OverhangsOnBothEndsAreNotLowIdentity) {
    const std::string s1 = "ttttgcaggctc----", s2 = "----gcaggctcaaaa";
    const Reference ref = reference(s1, s2);
    Reaction r;
    const Outcome o = run(r.r, s1, s2);
    EXPECT_EQ(o.ret, 1);
    EXPECT_EQ(o.flags & 256, 0) << "no E_LOWID";
    EXPECT_EQ(r->valid(), true);
    const bool adopted = ref.doubtful && ref.realigned.is_ok() && ref.realigned.dG < ref.given.dG;
    EXPECT_DOUBLE_EQ(r->last_result().dG, adopted ? ref.realigned.dG : ref.given.dG);
    EXPECT_LT(r->last_result().dG, -5.0);
    float dS = 0;
    EXPECT_GT(r->Tm(&dS), 0.0f);
}

TEST(ReactionInput, UpperCaseAndDroppedGapsScoreLikeTheCompactLowerCaseDuplex) {
    Reaction lower, upper, gapped;
    ASSERT_EQ(run(lower.r, "acgtacgtac", "acgtacgtac").ret, 1);
    ASSERT_EQ(run(upper.r, "ACGTACGTAC", "AcGtACGTac").ret, 1);
    ASSERT_EQ(run(gapped.r, "acgta--cgtac", "acgta--cgtac").ret, 1);
    EXPECT_EQ(gapped->column_count(), 10u);
    for (const Reaction* r : {&upper, &gapped}) {
        EXPECT_DOUBLE_EQ((*r)->last_result().dG, lower->last_result().dG);
        EXPECT_DOUBLE_EQ((*r)->last_result().dH, lower->last_result().dH);
    }
}

TEST(ReactionInput, PerfectMatchEqualsTheScoredDuplex) {
    // Reference: the duplex scorer run by hand over the same columns.
    std::string a1 = std::string(1, '\0') + perfect25() + '\0';
    std::string a2 = a1;
    TThermODyn thermo(shared_model());
    std::vector<TNemMessageInfo> msgs;
    const TdGdH expected = score_duplex(&a1[1], &a2[1], 25, thermo, msgs);

    Reaction r;
    const Outcome o = run(r.r, perfect25(), perfect25());
    EXPECT_EQ(o.ret, 1);
    EXPECT_EQ(o.columns, 25u);
    EXPECT_DOUBLE_EQ(r->last_result().dG, expected.dG);
    EXPECT_DOUBLE_EQ(r->last_result().dH, expected.dH);
    EXPECT_LT(expected.dG, -20.0);
    float v[2] = {1, 1};
    EXPECT_TRUE(r->dGdH(v));
    EXPECT_FLOAT_EQ(v[0], static_cast<float>(expected.dG));
    EXPECT_FLOAT_EQ(v[1], static_cast<float>(expected.dH));
}

TEST(ReactionRealignment, AdoptedOnlyWhenStrictlyMoreStable) {
    struct Case {
        const char* name;
        std::string s1, s2;
        bool adopted;
    };
    const Case cases[] = {
        // the realignment reaches the same free energy in 12 columns: the given 13 stay
        {"equal free energy", "cgtcata-tacgt", "cgtcat-ctacgt", false},
        // the realignment (the perfect 11-column duplex) is more stable than the given 12 columns
        // with their two bulges
        {"lower free energy", "c-aacgataggc", "caac-gataggc", true},
    };
    for (const Case& c : cases) {
        const Reference ref = reference(c.s1, c.s2);
        ASSERT_TRUE(ref.doubtful) << c.name;
        ASSERT_TRUE(ref.realigned.is_ok()) << c.name;
        ASSERT_NE(ref.realigned_length, static_cast<int>(c.s1.size())) << c.name;
        if (c.adopted)
            ASSERT_LT(ref.realigned.dG, ref.given.dG) << c.name;
        else
            ASSERT_EQ(ref.realigned.dG, ref.given.dG) << c.name;

        Reaction r;
        EXPECT_EQ(run(r.r, c.s1, c.s2).ret, 1) << c.name;
        const TdGdH& expected = c.adopted ? ref.realigned : ref.given;
        EXPECT_DOUBLE_EQ(r->last_result().dG, expected.dG) << c.name;
        EXPECT_DOUBLE_EQ(r->last_result().dH, expected.dH) << c.name;
        EXPECT_EQ(r->column_count(),
                  c.adopted ? static_cast<std::uint32_t>(ref.realigned_length) : c.s1.size())
            << c.name;
    }
}

// Hand-written damage of a clean alignment: a gap put in the wrong column.
struct Damage {
    const char* name;
    std::string clean1, clean2;  // the correct alignment
    std::string s1, s2;          // the same strands, damaged
};

// A perfect duplex x with a gap in strand 1 before column p and one in strand 2 before column
// p + k (k < 0: strand 2's gap comes first); the letters between the gaps face their neighbours.
Damage staggered(const char* name, const std::string& x, int p, int k) {
    const auto gap_at = [&x](int c) { return x.substr(0, c) + "-" + x.substr(c); };
    return {name, x, x, gap_at(p), gap_at(p + k)};
}

// x against x without its letter q (a one-letter bulge in strand 1), the gap written `off`
// columns away from q.
Damage moved_bulge(const char* name, const std::string& x, int q, int off) {
    const std::string y = x.substr(0, q) + x.substr(q + 1);
    return {name, x, y.substr(0, q) + "-" + y.substr(q), x,
            y.substr(0, q + off) + "-" + y.substr(q + off)};
}

TEST(ReactionRealignment, DamagedAlignmentsScoreLikeTheCleanOnes) {
    const std::string a = "cagtcgatgctacg";             // 14 bp, no repeat across the gaps
    const std::string b = "ggggctacggtttcg";            // a stagger whose loop pairs through
    const std::string r = "gactgcattcgtagc";            // a TT run at 7..8
    const std::string p = "gcatgcgtacgttagcctagcaagt";  // 25 bp
    struct Row {
        Damage d;
        bool exact;  // dG equal to the clean one; otherwise never below it
    };
    const Row rows[] = {
        {staggered("stagger 1", a, 7, 1), true},
        {staggered("stagger 1, strand 2 first", a, 8, -1), true},
        {staggered("stagger 2", a, 6, 2), true},
        {staggered("stagger 3", a, 5, 3), true},
        {staggered("stagger 3, loop pairs through", b, 9, -3), true},
        {staggered("stagger 2, 25 bp", p, 12, 2), true},
        {staggered("stagger 3, 25 bp", p, 10, -3), true},
        {moved_bulge("bulge in a run, -1 (just outside)", r, 7, -1), true},
        {moved_bulge("bulge in a run, -2", r, 7, -2), true},
        {moved_bulge("bulge in a run, +1 (inside)", r, 7, 1), true},
        {moved_bulge("bulge in a run, +2 (just outside)", r, 7, 2), true},
        {moved_bulge("bulge, -1", p, 12, -1), true},
        {moved_bulge("bulge, +1", p, 12, 1), true},
        {moved_bulge("bulge, -2", p, 12, -2), true},
        {moved_bulge("bulge, +2", p, 12, 2), true},
        // a 3' overhang of strand 1 written as a terminal mismatch (the gap one column early)
        {{"3' overhang as mismatch", a + "a", a + "-", a + "a",
          a.substr(0, 13) + "-" + a.substr(13)},
         true},
        // the same at the 5' end
        {{"5' overhang as mismatch", "t" + a, "-" + a, "t" + a, a.substr(0, 1) + "-" + a.substr(1)},
         true},
    };
    for (const Row& row : rows) {
        const Damage& d = row.d;
        ASSERT_EQ(d.s1.size(), d.s2.size()) << d.name;
        Reaction clean, damaged;
        ::testing::internal::CaptureStderr();
        const Outcome c = run(clean.r, d.clean1, d.clean2);
        const Outcome o = run(damaged.r, d.s1, d.s2);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(c.ret, 1) << d.name;
        EXPECT_EQ(o.ret, 1) << d.name << ": " << d.s1 << " / " << d.s2;
        const double want = clean->last_result().dG, got = damaged->last_result().dG;
        if (row.exact)
            EXPECT_NEAR(got, want, 0.005) << d.name << ": " << d.s1 << " / " << d.s2;
        else
            EXPECT_GE(got, want - 0.005) << d.name << ": " << d.s1 << " / " << d.s2;
    }
}

TEST(ReactionRealignment, FailingMotifIsReportedWithItsStateAndColumn) {
    // Opposite gaps one column apart between runs of two pairs: the 1x1 loop's letters pair
    // (T over T), and no helix of three pairs is left for a realignment.
    Reaction r;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(r.r, "gc-tgc", "gct-gc").ret, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\nError TdGdH TNemtor::sim2()const: the letters of the 1x1 loop pair!"),
              std::string::npos)
        << err;
    const std::vector<TNemMessageInfo>& list = r->last_messages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].state, 3) << "the 1x1 loop";
    EXPECT_FALSE(list[0].is_ok()) << "its error";
    EXPECT_EQ(list[0].pos1, 4) << "closed by the pair in column 4";
    EXPECT_EQ(list[0].len1, 2) << "after two loop columns";
    EXPECT_EQ(list[1].state, 10) << "then the record of the failed computation";
}

TEST(ReactionDerived, FailedResultFailsSoftlyAndSilently) {
    Reaction r;
    ASSERT_EQ(run(r.r, "", "").ret, 0);
    const TdGdH strand(-1.0, -10.0), none;
    ::testing::internal::CaptureStderr();
    float v[2] = {5, 5};
    EXPECT_FALSE(r->dGdH(v));
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    v[0] = v[1] = 5;
    EXPECT_FALSE(r->corrected_dGdH(v));
    EXPECT_EQ(v[0], 0.0f);
    float dS = 5;
    EXPECT_EQ(r->Tm(&dS), -273.15f);
    EXPECT_EQ(dS, 0.0f);
    float out = 5;
    EXPECT_FALSE(r->dGm_net(strand, strand, 37.0f, out));
    EXPECT_EQ(out, 0.0f);
    out = 5;
    EXPECT_FALSE(r->Tm_net(strand, none, out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no corrections were asked";
}

TEST(ReactionDerived, ValidResult) {
    Reaction r;
    ASSERT_EQ(run(r.r, perfect25(), perfect25()).ret, 1);
    float dS = 0;
    const float tm = r->Tm(&dS);
    EXPECT_GT(tm, 40.0f);
    EXPECT_LT(tm, 100.0f);
    EXPECT_LT(dS, 0.0f);

    // MChip type 1 adds 3.2 to dG and 24 to dH.
    float raw[2], corr[2];
    r->setMChip_corrections(1);
    EXPECT_TRUE(r->dGdH(raw));
    EXPECT_TRUE(r->corrected_dGdH(corr));
    EXPECT_NEAR(corr[0], raw[0] + 3.2f, 1e-4);
    EXPECT_NEAR(corr[1], raw[1] + 24.0f, 1e-4);
    r->setMChip_corrections(0);

    // Both strand structures empty: refused before the corrections are asked.
    const TdGdH none;
    float out = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(r->dGm_net(none, none, 37.0f, out));
    EXPECT_FALSE(r->Tm_net(none, none, out));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A weak hairpin on strand 1 lowers the net melting temperature a little.
    const TdGdH hairpin(-0.5f, -20.0f);
    EXPECT_TRUE(r->Tm_net(hairpin, none, out));
    EXPECT_GT(out, 0.0f);
    EXPECT_LE(out, tm + 0.5f);
    EXPECT_TRUE(r->dGm_net(hairpin, none, 37.0f, out));
    EXPECT_LT(out, 0.0f);
    // Out of range temperature: the corrections answer 0, which still counts as computed.
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(r->dGm_net(hairpin, none, 100.01f, out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");

    r->reset();
    EXPECT_EQ(r->valid(), false);
    EXPECT_EQ(r->column_count(), 25u) << "reset keeps the column count";
    EXPECT_EQ(r->Tm(&dS), -273.15f);
}

// IMeltReaction2: the salt model in force reaches getTm and the net operations, with the
// duplex's own pairs. gcatgcgtacgttagcctagcaagt: 25 pairs, 13 of them G.C.
TEST(ReactionSaltModel, ChoiceReachesTheDerivedValues) {
    Reaction r;
    EXPECT_EQ(r->salt_model(), VELTRANE_SALT_MODEL_DEFAULT);
    EXPECT_FALSE(r->set_salt_model(2));
    EXPECT_FALSE(r->set_salt_model(-1));
    EXPECT_EQ(r->salt_model(), VELTRANE_SALT_MODEL_DEFAULT) << "a refused model changes nothing";

    ASSERT_EQ(run(r.r, perfect25(), perfect25()).ret, 1);
    EXPECT_EQ(r->duplex_size().columns, 25u);
    EXPECT_EQ(r->duplex_size().pairs, 25u);
    EXPECT_EQ(r->duplex_size().gc_pairs, 13u);
    float dGdH[2], dS = 0;
    ASSERT_TRUE(r->dGdH(dGdH));
    const float tm_default = r->Tm(&dS);

    // At 1 M Na+ the 2004 sodium equation adds nothing: both models agree.
    ASSERT_TRUE(r->set_salt_model(VELTRANE_SALT_MODEL_OWCZARZY2008));
    EXPECT_EQ(r->salt_model(), VELTRANE_SALT_MODEL_OWCZARZY2008);
    EXPECT_NEAR(r->Tm(&dS), tm_default, 1e-3);

    // 50 mM Na+: 1/Tm = 1/Tm(1 M) + (4.29*fGC - 3.95)e-5*ln 0.05 + 9.40e-6*ln^2 0.05, fGC = 13/25,
    // Tm(1 M) from the duplex's own dG and dH at 1e-4/4 mol/l.
    TReactionConditions c = r->conditions();
    c.Na = 0.05f;
    ASSERT_TRUE(r->set_conditions(c));
    const double dH = dGdH[1], dG = dGdH[0];
    const double tm1 = dH / ((dH - dG) / 310.15 + 1.9872e-3 * std::log(1e-4 / 4));
    const double ln = std::log(0.05);
    const double expected =
        1 / (1 / tm1 + (4.29 * 13 / 25 - 3.95) * 1e-5 * ln + 9.40e-6 * ln * ln) - 273.15;
    EXPECT_NEAR(r->Tm(&dS), expected, 0.05);
    const TdGdH unstable(5.0f, -10.0f);
    float out = 0;
    ASSERT_TRUE(r->Tm_net(unstable, unstable, out));
    EXPECT_NEAR(out, expected, 0.05) << "strands that do not fold: the two-state value";

    // No free cation at all: no model gives a value, so the conditions are refused with the
    // reason and the reaction keeps its own.
    c.Na = 0, c.Mg = 0.002f, c.dNTP = 0.002f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r->set_conditions(c));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no free cation"), std::string::npos);
    EXPECT_EQ(r->valid(), true);
    EXPECT_NEAR(r->Tm(&dS), expected, 0.05);
}

// A 20-mer probe on a longer target, the extra target letters opposite gaps: the salt term
// counts the 20 paired columns whatever the overhang, so at 50 mM Na+ and 250 nM the Tm is the
// two-state value of the duplex's own dG and dH with the salt entropy of 19 steps,
// 0.368 * 19 * ln 0.05 cal/(mol K), and stays near the probe on its exact complement (the
// dangling ends alone move it).
TEST(ReactionSaltModel, OverhangingTargetLettersLeaveTheSaltTermAlone) {
    const std::string p = "gcatgcaagtcagtcgatgc";
    const std::string left = "tgcagtcatgcaagtcgtacgttgcacg", right = "gtgcagtcatgcaagtcgtacgttgcac";
    Reaction r;
    TReactionConditions c = r->conditions();
    c.Na = 0.05f, c.Olig = 2.5e-7f;
    ASSERT_TRUE(r->set_conditions(c));
    float exact_tm = 0;
    for (const std::size_t n : {0, 3, 10, 28}) {
        const std::string s1 = std::string(n, '-') + p + std::string(n, '-');
        const std::string s2 = left.substr(left.size() - n) + p + right.substr(0, n);
        ASSERT_EQ(run(r.r, s1, s2).ret, 1) << n;
        float dGdH[2], dS = 0;
        ASSERT_TRUE(r->dGdH(dGdH));
        const double dH = dGdH[1], dG = dGdH[0];
        const double salt = 19 * 0.368e-3 * std::log(0.05);
        const double expected =
            dH / ((dH - dG) / 310.15 + salt + 1.9872e-3 * std::log(2.5e-7 / 4)) - 273.15;
        const float tm = r->Tm(&dS);
        EXPECT_NEAR(tm, expected, 0.02) << n << " overhanging letters";
        if (n == 0) exact_tm = tm;
        EXPECT_NEAR(tm, exact_tm, 0.5) << n << " overhanging letters";
    }
}

// Duplexes summed by hand from the shipped tables at 1 M Na+, oligo 1e-4 mol/l (kcal/mol;
// stacks dG37 = dH - 310.15 dS/1000 of the 1998 unified set, initiation 1.94 / dH 0.2, both
// ends G.C so no terminal A.T penalty, 1-nt bulge 2.17 / dH 0):
//  bulged  5'-GCAGT[A]CTGACG: GC -2.23/-9.8, CA -1.46/-8.5, AG -1.29/-7.8, GT -1.45/-8.4,
//    bulge 2.17 + stack across TC -1.31/-8.2, CT -1.29/-7.8, TG -1.46/-8.5, GA -1.31/-8.2,
//    AC -1.45/-8.4, CG -2.16/-10.6; sum -13.24/-86.2, + initiation: -11.30/-86.0.
//    Factor 4: dS = (-86.0 + 11.30)/310.15 = -0.2408512, Tm = -86.0/(1.9872e-3 ln(1e-4/4) + dS)
//    - 273.15 = 55.209 C.
//  self-complementary 5'-CGCGAATTCGCG: CG x4 -8.64/-42.4, GC x2 -4.46/-19.6, GA -1.31/-8.2,
//    AA -1.01/-7.9, AT -0.87/-7.2, TT -1.01/-7.9, TC -1.31/-8.2; sum -18.61/-101.4, + initiation:
//    -16.67/-101.2. Factor 1: dS = (-101.2 + 16.67)/310.15 - 0.0014 (symmetry) = -0.2739455,
//    Tm = -101.2/(1.9872e-3 ln(1e-4) + dS) - 273.15 = 73.131 C.
TEST(ReactionHandWorked, BulgedAndSelfComplementaryDuplexes) {
    struct Case {
        const char* name;
        const char *s1, *s2;
        std::uint8_t factor;
        double dG, dH, dS, tm;
    };
    const Case cases[] = {
        {"bulged", "gcagtactgacg", "gcagt-ctgacg", 4, -11.30, -86.0, -0.2408512, 55.209},
        {"self-complementary", "cgcgaattcgcg", "cgcgaattcgcg", 1, -16.67, -101.2, -0.2739455,
         73.131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reaction r;
        TReactionConditions k = r->conditions();
        k.OligCFactor = c.factor;
        ASSERT_TRUE(r->set_conditions(k));
        ASSERT_EQ(run(r.r, c.s1, c.s2).ret, 1);
        float v[2];
        ASSERT_TRUE(r->dGdH(v));
        EXPECT_NEAR(v[0], c.dG, 0.01);
        EXPECT_NEAR(v[1], c.dH, 0.01);
        float dS = 0;
        EXPECT_NEAR(r->Tm(&dS), c.tm, 0.05);
        EXPECT_NEAR(dS, c.dS, 1e-4);
    }
}

TEST(ReactionConditions, DefaultsRoundTripAndRejection) {
    Reaction r;
    const TReactionConditions c = r->conditions();
    const TReactionConditions d = veltrane::client::default_conditions();
    EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0) << "client defaults are the library's";

    TReactionConditions mine = d;
    mine.Na = 0.05f;
    mine.Mg = 0.0015f;
    mine.reserved[0] = 7;  // copied along, never read
    EXPECT_TRUE(r->set_conditions(mine));
    const TReactionConditions back = r->conditions();
    EXPECT_EQ(std::memcmp(&back, &mine, sizeof back), 0);

    TReactionConditions bad = d;
    bad.Olig = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(r->set_conditions(bad));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[COlig]"), std::string::npos);

    float g[2] = {2, 3}, h[2] = {4, 5}, gg[2], hh[2];
    r->setMChip_user_corrections(g, h);
    EXPECT_EQ(r->getMChip_corrections(gg, hh), 3);
    EXPECT_EQ(gg[1], 3.0f);
    EXPECT_EQ(hh[0], 4.0f);
}

}  // namespace
