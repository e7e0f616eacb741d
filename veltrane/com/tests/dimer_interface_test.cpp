// IMeltDimer: the dimer search through the reaction object, its pairing made the reaction's
// last duplex, one pair or a batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "test_support.h"
#include "veltrane/client.h"

using namespace NearestNeighbour;
using com_test::shared_model;
using veltrane::client::TComPtr;

namespace {

// The reaction object at PCR conditions and its IMeltDimer table.
struct TDimers {
    TComPtr<IMeltReaction> reaction;
    TComPtr<IMeltDimer> dimer;
    TDimers() : reaction(new TMeltReactionImpl(&shared_model())) {
        TReactionConditions c = veltrane::client::default_conditions();
        c.Na = 0.05f;
        c.Mg = 0.0015f;
        c.dNTP = 0.0002f;
        EXPECT_EQ(reaction->set_conditions(&c), 1);
        EXPECT_EQ(reaction->QueryInterface(IID_IMeltDimer, dimer.put_void()), S_OK);
    }
};

}  // namespace

TEST(MeltDimer, PairingBecomesTheLastDuplexAndTmGivesItBack) {
    // A primer on a longer template: the pairing found, given back to compute_duplex as an
    // aligned pair, gives the same values and melting temperature.
    TDimers r;
    const std::string primer = "GCATGCAAGTCAGTCGATGC";
    const std::string target = "TTAGCATCGACTGACTTGCATGCAAT";  // its complement inside
    TDimerRecord rec;
    char a1[64], a2[64];
    TComPtr<INemMessagePacket> packet;
    ASSERT_EQ(r.dimer->search_dimer(primer.data(), 20, target.data(), 26, VELTRANE_DIMER_ANY, &rec,
                                    a1, a2, sizeof a1, packet.put()),
              S_OK);
    ASSERT_EQ(rec.duplex.valid, 1);
    EXPECT_EQ(rec.start1, 1);
    EXPECT_EQ(rec.end1, 20);
    EXPECT_EQ(rec.start2, 4);  // the complement begins at letter 4 of the target
    EXPECT_EQ(rec.end2, 23);
    EXPECT_EQ(rec.aligned_length, std::strlen(a1));
    EXPECT_EQ(std::strlen(a1), std::strlen(a2));
    const float tm = r.reaction->getTm(nullptr);
    EXPECT_FLOAT_EQ(rec.duplex.Tm, tm);
    EXPECT_EQ(r.reaction->compute_duplex(a1, a2, rec.aligned_length, 0, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(r.reaction->getTm(nullptr), tm);
    float values[2];
    r.reaction->get_dGdH(values);
    EXPECT_FLOAT_EQ(values[0], rec.duplex.dG);
    EXPECT_FLOAT_EQ(values[1], rec.duplex.dH);
}

TEST(MeltDimer, SelfDimersRefusalsAndTheBatch) {
    TDimers r;
    // A palindrome with itself (strand 2 absent): one species, factor 1, as compute_duplex
    // judges the same strands aligned.
    TDimerRecord self;
    ASSERT_EQ(r.dimer->search_dimer("CGCGAATTCGCG", 12, nullptr, 0, VELTRANE_DIMER_END1, &self,
                                    nullptr, nullptr, 0, nullptr),
              S_OK);
    ASSERT_EQ(self.duplex.valid, 1);
    r.reaction->compute_duplex("cgcgaattcgcg", "cgcgaattcgcg", 12, 0, 0, nullptr);
    TComPtr<IMeltBatch2> batch;
    ASSERT_EQ(r.reaction->QueryInterface(IID_IMeltBatch2, batch.put_void()), S_OK);
    TDuplexRecord same;
    const std::uint32_t twelve = 12;
    batch->compute_duplexes2(1, VELTRANE_DUPLEX_AUTO_FACTOR, "cgcgaattcgcg", &twelve,
                             "cgcgaattcgcg", &twelve, &same, nullptr, nullptr);
    EXPECT_FLOAT_EQ(self.duplex.Tm, same.Tm);

    // Arguments refused; a strand that cannot pair is a result that is not valid.
    TDimerRecord rec;
    EXPECT_EQ(r.dimer->search_dimer("ACGT", 4, "ACGT", 4, 3, &rec, nullptr, nullptr, 0, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(r.dimer->search_dimer(nullptr, 4, "ACGT", 4, 0, &rec, nullptr, nullptr, 0, nullptr),
              E_POINTER);
    TComPtr<INemMessagePacket> packet;
    ASSERT_EQ(
        r.dimer->search_dimer("AAAA", 4, "AAAA", 4, 0, &rec, nullptr, nullptr, 0, packet.put()),
        S_OK);
    EXPECT_EQ(rec.duplex.valid, 0);
    EXPECT_FLOAT_EQ(rec.duplex.Tm, -273.15f);
    EXPECT_EQ(rec.aligned_length, 0u);
    EXPECT_EQ(r.reaction->is_valid(), 0);

    // Four pairs in one call, the second a self-dimer (length 0), the last without a pair: the
    // same records as one by one, the aligned strands at their stride, and each pair's reason as
    // IMeltBatch3 gives it for the same pair searched alone.
    const char* s1 = "GCATGCAAGTCGGCGCAATTTTCCGGAATAAAA";
    const std::uint32_t n1[4] = {10, 8, 11, 4};
    const char* s2 = "ACTTGCATGCCCGGAAAA";
    const std::uint32_t n2[4] = {10, 0, 4, 4};
    TDimerRecord many[4];
    char al1[4 * 40], al2[4 * 40], why[4 * 64];
    ASSERT_EQ(r.dimer->search_dimers(4, VELTRANE_DIMER_ANY, s1, n1, s2, n2, many, al1, al2, 40,
                                     nullptr, why, 64),
              S_OK);
    TComPtr<IMeltBatch3> batch3;
    ASSERT_EQ(r.reaction->QueryInterface(IID_IMeltBatch3, batch3.put_void()), S_OK);
    const char* p1 = s1;
    const char* p2 = s2;
    for (int k = 0; k < 4; ++k) {
        TDimerRecord one;
        char o1[40], o2[40], reason[64];
        r.dimer->search_dimer(p1, n1[k], n2[k] ? p2 : nullptr, n2[k], VELTRANE_DIMER_ANY, &one, o1,
                              o2, 40, nullptr);
        batch3->get_reason(reason, sizeof reason);
        EXPECT_EQ(std::memcmp(&one, &many[k], sizeof one), 0) << k;
        EXPECT_STREQ(o1, al1 + 40 * k) << k;
        EXPECT_STREQ(o2, al2 + 40 * k) << k;
        EXPECT_STREQ(reason, why + 64 * k) << k;
        EXPECT_EQ(why[64 * k] == '\0', one.duplex.valid == 1) << k << ": a reason when not valid";
        p1 += n1[k];
        p2 += n2[k];
    }
    EXPECT_STREQ(why + 64 * 3, "no pair between the strands");
    // A reason longer than its block is cut to the block.
    char cut[5];
    ASSERT_EQ(r.dimer->search_dimers(1, VELTRANE_DIMER_ANY, "AAAA", n1 + 3, "AAAA", n2 + 3, many,
                                     nullptr, nullptr, 0, nullptr, cut, sizeof cut),
              S_OK);
    EXPECT_STREQ(cut, "no p");
}

TEST(MeltDimer, ProbeTmDoesNotDependOnTheUnpairedTarget) {
    // A 20-letter probe on targets with 0, 3, 10, 30 and 200 unpaired letters on each side, at
    // PCR conditions: the same melting temperature within 0.5 C (the salt term counts the
    // paired span only), and within the dangling letters' share of the probe on its exact
    // complement.
    TDimers r;
    const std::string probe = "GCATGCAAGTCAGTCGATGC";
    const std::string complement = "GCATCGACTGACTTGCATGC";
    std::string pool;
    unsigned seed = 17;
    for (int k = 0; k < 200; ++k) {
        seed = seed * 1103515245u + 12345u;
        pool += "ACGT"[(seed >> 16) % 4];
    }
    TDimerRecord exact;
    ASSERT_EQ(r.dimer->search_dimer(probe.data(), 20, complement.data(), 20, VELTRANE_DIMER_ANY,
                                    &exact, nullptr, nullptr, 0, nullptr),
              S_OK);
    ASSERT_EQ(exact.duplex.valid, 1);
    float first = 0;
    for (int flank : {3, 10, 30, 200}) {
        const std::string target = pool.substr(200 - flank) + complement + pool.substr(0, flank);
        TDimerRecord rec;
        ASSERT_EQ(r.dimer->search_dimer(probe.data(), 20, target.data(),
                                        static_cast<uint32_t>(target.size()), VELTRANE_DIMER_ANY,
                                        &rec, nullptr, nullptr, 0, nullptr),
                  S_OK);
        ASSERT_EQ(rec.duplex.valid, 1) << flank;
        EXPECT_EQ(rec.start2, flank + 1);
        if (flank == 3) first = rec.duplex.Tm;
        EXPECT_NEAR(rec.duplex.Tm, first, 0.5) << flank;
        // two dangling letters add at most some 2 kcal/mol: about 3 C on a 20-mer
        EXPECT_NEAR(rec.duplex.Tm, exact.duplex.Tm, 4.0) << flank;
    }
}
