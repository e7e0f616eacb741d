// IMeltFold: single strands folded at the reaction's conditions, and the net melting
// temperature of a duplex with both strands folded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "com/com_counts.h"
#include "fold/fold.h"
#include "nemtor/loader.h"
#include "test_support.h"
#include "veltrane/client.h"

using namespace NearestNeighbour;
using com_test::shared_model;
using veltrane::client::TComPtr;

namespace {

// The reaction object and its IMeltFold table at [Na+] na.
struct TFolding {
    TComPtr<IMeltReaction> reaction;
    TComPtr<IMeltFold> fold;
    explicit TFolding(float na) : reaction(new TMeltReactionImpl(&shared_model())) {
        TReactionConditions c = veltrane::client::default_conditions();
        c.Na = na;
        EXPECT_EQ(reaction->set_conditions(&c), 1);
        EXPECT_EQ(reaction->QueryInterface(IID_IMeltFold, fold.put_void()), S_OK);
    }
};

// Reverse complement of a strand of a c g t.
std::string reverse_complement(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) c = c == 'a' ? 't' : c == 'c' ? 'g' : c == 'g' ? 'c' : 'a';
    return r;
}

}  // namespace

TEST(MeltFold, FoldsAtTheReactionsSodium) {
    // GGGC TTTT GCCC: dG -3.25, dH -31.9 at 1 mol/l Na+ (worked in the folding tests); at
    // 0.05 mol/l each of its 4 pairs adds -310.15 x 0.368e-3 x ln(0.05) = +0.3419 kcal/mol.
    for (const float na : {1.0f, 0.05f}) {
        TFolding r(na);
        TFoldRecord rec;
        char structure[13];
        ASSERT_EQ(r.fold->fold("GGGCTTTTGCCC", 12, &rec, structure), S_OK);
        EXPECT_EQ(rec.valid, 1);
        EXPECT_EQ(rec.pairs, 4);
        EXPECT_STREQ(structure, "((((....))))");
        const double salt = -310.15 * 0.368e-3 * std::log(static_cast<double>(na));
        EXPECT_NEAR(rec.dG, -3.25 + 4 * salt, 1e-4) << na;
        EXPECT_NEAR(rec.dH, -31.9, 1e-4);
        EXPECT_NEAR(rec.dS, (rec.dH - rec.dG) / 310.15, 1e-12);
        EXPECT_NEAR(rec.Tm, rec.dH / rec.dS - 273.15, 1e-9);
    }
}

TEST(MeltFold, StrandsWithoutStructureAndBadInput) {
    TFolding r(1.0f);
    TFoldRecord rec;
    char structure[32];
    ASSERT_EQ(r.fold->fold("tttttttttttttttttttt", 20, &rec, structure), S_OK);
    EXPECT_EQ(rec.valid, 1);
    EXPECT_EQ(rec.pairs, 0);
    EXPECT_EQ(rec.dG, 0.0);
    EXPECT_EQ(rec.dH, 0.0);
    EXPECT_EQ(rec.dS, 0.0);
    EXPECT_TRUE(std::isnan(rec.Tm));
    EXPECT_STREQ(structure, "....................");

    // A refusal leaves the caller's buffer untouched, and costs nothing for a length far
    // beyond the limit and far beyond the buffer (only the letters asked for could be read).
    ASSERT_EQ(r.fold->fold("GGGCNTTGCCC", 11, &rec, structure), E_INVALIDARG);
    EXPECT_EQ(rec.valid, 0);
    EXPECT_STREQ(structure, "....................");
    char small[4] = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(r.fold->fold("acg", 0x7FFFFFFFu, &rec, small), E_INVALIDARG);
    EXPECT_EQ(r.fold->fold("acg", VELTRANE_FOLD_MAX_LENGTH + 1, &rec, small), E_INVALIDARG);
    EXPECT_STREQ(small, "xyz");
    EXPECT_EQ(rec.valid, 0);
    EXPECT_EQ(r.fold->fold("", 0, &rec, nullptr), E_INVALIDARG);
    EXPECT_EQ(r.fold->fold(nullptr, 3, &rec, nullptr), E_POINTER);
    EXPECT_EQ(r.fold->fold("acg", 3, nullptr, nullptr), E_POINTER);

    TComPtr<IMeltReaction> no_model(new TMeltReactionImpl(nullptr));
    TComPtr<IMeltFold> f;
    ASSERT_EQ(no_model->QueryInterface(IID_IMeltFold, f.put_void()), S_OK);
    EXPECT_EQ(f->fold("acgtacgtacgt", 12, &rec, nullptr), E_FAIL);
}

TEST(MeltFold, NetMeltingTemperatureWithBothStrandsFolded) {
    TFolding r(0.05f);
    // Neither dT20 nor dA20 folds: the net melting temperature is the two-state one.
    const std::string t20(20, 't');
    TComPtr<INemMessagePacket> packet;
    ASSERT_EQ(r.reaction->compute_duplex(t20.data(), t20.data(), 20, 0, 0, packet.put()), 1);
    float tm_net = 0;
    TFoldRecord f1, f2;
    ASSERT_EQ(
        r.fold->getTm_net_folded(t20.data(), t20.data(), 20, &tm_net, &f1, &f2, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(tm_net, r.reaction->getTm(nullptr));
    EXPECT_EQ(f1.pairs + f2.pairs, 0);

    // A primer with a stable hairpin at its 3' end: lower than the two-state value, and the
    // same as getTm_net given the structure by hand (the other strand taking no part).
    const std::string primer = "acgtcagtgcgcgcttttgcgcgc";
    const std::string partner = reverse_complement(primer);
    ASSERT_EQ(r.reaction->compute_duplex(primer.data(), primer.data(), 24, 0, 0, packet.put()), 1);
    char st1[25], st2[25];
    ASSERT_EQ(
        r.fold->getTm_net_folded(primer.data(), primer.data(), 24, &tm_net, &f1, &f2, st1, st2),
        S_OK);
    EXPECT_GT(f1.pairs, 0);
    EXPECT_EQ(std::string(st1).size(), 24u);
    EXPECT_LT(tm_net, r.reaction->getTm(nullptr) - 1.0f);
    // Strand 2 (aligned as the complement of the partner) was folded as the partner itself.
    TFoldRecord p;
    char sp[25];
    ASSERT_EQ(r.fold->fold(partner.data(), 24, &p, sp), S_OK);
    EXPECT_EQ(p.dG, f2.dG);
    EXPECT_STREQ(sp, st2);
    // The partner of a hairpin strand folds too; both enter getTm_net.
    EXPECT_GT(f2.pairs, 0);
    const float A[2] = {static_cast<float>(f1.dG), static_cast<float>(f1.dH)};
    const float B[2] = {static_cast<float>(f2.dG), static_cast<float>(f2.dH)};
    float by_hand = 0;
    ASSERT_EQ(r.reaction->getTm_net(A, B, &by_hand), S_OK);
    EXPECT_EQ(tm_net, by_hand);
    // Only strand 1 folds when strand 2 (aligned) breaks the partner's stem with mismatches:
    // the partner then takes no part, as if its folding constant were 0.
    const std::string broken = "acgtcagtgcgcgcttttcataca";
    ASSERT_EQ(r.reaction->compute_duplex(primer.data(), broken.data(), 24, 0, 0, packet.put()), 1);
    ASSERT_EQ(r.fold->getTm_net_folded(primer.data(), broken.data(), 24, &tm_net, &f1, &f2, nullptr,
                                       nullptr),
              S_OK);
    ASSERT_GT(f1.pairs, 0);
    ASSERT_EQ(f2.pairs, 0);
    const float none[2] = {1000.0f, 0.0f};
    ASSERT_EQ(r.reaction->getTm_net(A, none, &by_hand), S_OK);
    EXPECT_EQ(tm_net, by_hand);
    EXPECT_LT(tm_net, r.reaction->getTm(nullptr));

    // Only the last duplex's own strands (case aside) and length: anything else would mix its
    // energies with the folds of other strands. The buffers stay untouched.
    char kept1[4] = "abc", kept2[4] = "def";
    struct {
        const char *s1, *s2;
        std::uint32_t length;
    } others[] = {
        {primer.c_str(), primer.c_str(), 24},  // strand 2 was "broken"
        {primer.c_str(), broken.c_str(), 23},  // shorter
        {broken.c_str(), primer.c_str(), 24},  // the strands swapped
        {primer.c_str(), broken.c_str(), 0x7FFFFFFFu},
    };
    for (const auto& o : others) {
        tm_net = 5;
        EXPECT_EQ(r.fold->getTm_net_folded(o.s1, o.s2, o.length, &tm_net, &f1, &f2, kept1, kept2),
                  E_INVALIDARG);
        EXPECT_EQ(tm_net, 0.0f);
        EXPECT_EQ(f1.valid + f2.valid, 0);
        EXPECT_STREQ(kept1, "abc");
        EXPECT_STREQ(kept2, "def");
    }
    const std::string upper = "ACGTCAGTGCGCGCTTTTGCGCGC", broken_upper = "ACGTCAGTGCGCGCTTTTCATACA";
    EXPECT_EQ(r.fold->getTm_net_folded(upper.data(), broken_upper.data(), 24, &tm_net, nullptr,
                                       nullptr, nullptr, nullptr),
              S_OK);

    // Without a valid duplex there is no net value; bad letters are refused first.
    const std::string bad = "acgtnacgt";
    EXPECT_EQ(r.fold->getTm_net_folded(bad.data(), bad.data(), 9, &tm_net, nullptr, nullptr,
                                       nullptr, nullptr),
              E_INVALIDARG);
    r.reaction->reset();
    EXPECT_EQ(r.fold->getTm_net_folded(primer.data(), primer.data(), 24, &tm_net, nullptr, nullptr,
                                       nullptr, nullptr),
              E_FAIL);
    EXPECT_EQ(tm_net, 0.0f);
    EXPECT_EQ(r.fold->getTm_net_folded(nullptr, primer.data(), 24, &tm_net, nullptr, nullptr,
                                       nullptr, nullptr),
              E_POINTER);
}

TEST(MeltFold2, ChoosesTheFoldingModelPerReaction) {
    TNemTables t;
    ASSERT_TRUE(fitted_fold_tables(shared_model().tables(), VELTRANE_DATA_DIR, t));
    const TNemtor fitted(std::move(t));
    // GCGA CCGG TCGC: a loop whose first letters pair, scored differently by the two models
    const char* strand = "GCGACCGGTCGC";
    const double pair_entropy = 0.368e-3 * std::log(0.063);
    const TFoldResult by_fitted = fold_strand(fitted, strand, 12, pair_entropy);
    const TFoldResult by_published = fold_strand(shared_model(), strand, 12, pair_entropy);
    ASSERT_NE(by_fitted.energy.dG, by_published.energy.dG);

    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model(), &fitted));
    TReactionConditions c = veltrane::client::default_conditions();
    c.Na = 0.063f;
    ASSERT_EQ(reaction->set_conditions(&c), 1);
    TComPtr<IMeltFold2> fold2;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltFold2, fold2.put_void()), S_OK);
    TComPtr<IMeltFold> fold;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltFold, fold.put_void()), S_OK);
    // IMeltFold2 extends IMeltFold: one table
    EXPECT_EQ(static_cast<void*>(fold.get()), static_cast<void*>(fold2.get()));
    int32_t model = -1;
    ASSERT_EQ(fold2->get_fold_model(&model), S_OK);
    EXPECT_EQ(model, VELTRANE_FOLD_FITTED);  // the default
    EXPECT_EQ(fold2->get_fold_model(nullptr), E_POINTER);

    struct TCase {
        int32_t set;       // -1: nothing set
        HRESULT said;      // what set_fold_model returns
        int32_t in_force;  // get_fold_model afterwards
        const TFoldResult* expected;
    };
    const TCase cases[] = {
        {-1, S_OK, VELTRANE_FOLD_FITTED, &by_fitted},
        {VELTRANE_FOLD_PUBLISHED, S_OK, VELTRANE_FOLD_PUBLISHED, &by_published},
        {2, E_INVALIDARG, VELTRANE_FOLD_PUBLISHED, &by_published},  // unknown: kept
        {VELTRANE_FOLD_FITTED, S_OK, VELTRANE_FOLD_FITTED, &by_fitted},
    };
    for (const TCase& k : cases) {
        if (k.set != -1) {
            EXPECT_EQ(fold2->set_fold_model(k.set), k.said) << k.set;
        }
        ASSERT_EQ(fold2->get_fold_model(&model), S_OK);
        EXPECT_EQ(model, k.in_force);
        TFoldRecord rec;
        char structure[13];
        ASSERT_EQ(fold->fold(strand, 12, &rec, structure), S_OK);
        EXPECT_STREQ(structure, k.expected->structure.c_str());
        EXPECT_FLOAT_EQ(rec.dG, static_cast<float>(k.expected->energy.dG)) << k.set;
        EXPECT_FLOAT_EQ(rec.dH, static_cast<float>(k.expected->energy.dH)) << k.set;
    }

    // a library whose data folder holds no fitted terms folds with the published rules and
    // refuses the fitted model
    TComPtr<IMeltReaction> old(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltFold2> old_fold;
    ASSERT_EQ(old->QueryInterface(IID_IMeltFold2, old_fold.put_void()), S_OK);
    ASSERT_EQ(old_fold->get_fold_model(&model), S_OK);
    EXPECT_EQ(model, VELTRANE_FOLD_PUBLISHED);
    EXPECT_EQ(old_fold->set_fold_model(VELTRANE_FOLD_FITTED), E_FAIL);
    ASSERT_EQ(old_fold->get_fold_model(&model), S_OK);
    EXPECT_EQ(model, VELTRANE_FOLD_PUBLISHED);
}
