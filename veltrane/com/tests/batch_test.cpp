// IMeltBatch: many duplexes per call give what one compute_duplex per duplex gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/TMeltReactionImpl.h"
#include "com/com_counts.h"
#include "test_support.h"
#include "veltrane/client.h"

using namespace NearestNeighbour;
using com_test::shared_model;
using veltrane::client::TComPtr;

namespace {

struct TPair {
    std::string s1, s2;
};

// The record of one duplex read through the single-duplex methods.
TDuplexRecord one_at_a_time(IMeltReaction* r, const TPair& p) {
    TDuplexRecord d;
    std::memset(&d, 0, sizeof d);
    TComPtr<INemMessagePacket> packet;
    r->compute_duplex(p.s1.data(), p.s2.data(), static_cast<uint32_t>(p.s1.size()), 0, 0,
                      packet.put());
    float v[2];
    d.valid = static_cast<uint8_t>(r->get_dGdH(v));
    d.dG = v[0];
    d.dH = v[1];
    r->get_corrected_dGdH(v);
    d.dG_corrected = v[0];
    d.dH_corrected = v[1];
    d.Tm = r->getTm(&d.dS);
    d.messages = packet->count();
    for (std::size_t k = 0; k < p.s1.size(); ++k) d.columns += !(p.s1[k] == '-' && p.s2[k] == '-');
    return d;
}

}  // namespace

TEST(MeltBatch, RecordsEqualOneDuplexAtATime) {
    const std::vector<TPair> pairs = {
        {"gcatgcgtacgttagcctagcaagt", "gcatgcgtacgttagcctagcaagt"},  // perfect
        {"gcatgcaagtcagtcgatgc", "gcatgcaagtgagtcgatgc"},            // C.C mismatch
        {"gcatgcaagt-cagtcgatgc-", "gcatgcaagtacagtcgatgc-"},        // bulge, gap-only column
        {"gcatgcaiitcagtcgatgc", "gcatgcaggtcagtcgatgc"},            // inosine: a message
        {"acgtnacgt", "acgtaacgt"},                                  // refused letter
        {"", ""},                                                    // empty
    };
    std::string text1, text2;
    std::vector<uint32_t> n1, n2;
    for (const TPair& p : pairs) {
        text1 += p.s1;
        text2 += p.s2;
        n1.push_back(static_cast<uint32_t>(p.s1.size()));
        n2.push_back(static_cast<uint32_t>(p.s2.size()));
    }
    TMeltReactionImpl* single = new TMeltReactionImpl(&shared_model());
    TMeltReactionImpl* batch = new TMeltReactionImpl(&shared_model());
    TReactionConditions c = veltrane::client::default_conditions();
    c.Na = 0.05f;
    c.Mg = 0.0015f;
    ASSERT_EQ(single->set_conditions(&c), 1);
    ASSERT_EQ(batch->set_conditions(&c), 1);
    single->setMChip_corrections(1);
    batch->setMChip_corrections(1);

    std::vector<TDuplexRecord> got(pairs.size());
    std::vector<INemMessagePacket*> packets(pairs.size(), reinterpret_cast<INemMessagePacket*>(1));
    ASSERT_EQ(batch->compute_duplexes(static_cast<uint32_t>(pairs.size()), text1.data(), n1.data(),
                                      text2.data(), n2.data(), got.data(), packets.data()),
              S_OK);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const TDuplexRecord want = one_at_a_time(single, pairs[k]);
        EXPECT_EQ(std::memcmp(&want, &got[k], sizeof want), 0) << "duplex " << k;
        EXPECT_EQ(packets[k] != nullptr, got[k].messages > 0) << "duplex " << k;
        if (packets[k]) {
            EXPECT_EQ(packets[k]->count(), got[k].messages);
            packets[k]->Release();
        }
    }
    EXPECT_EQ(got[0].valid, 1);
    EXPECT_EQ(got[2].columns, 21u) << "the gap-only column is not counted";
    EXPECT_GT(got[3].messages, 0);
    EXPECT_EQ(got[4].valid, 0);
    EXPECT_EQ(got[4].Tm, -273.15f);
    // The reaction keeps the last duplex of the batch as its result.
    EXPECT_EQ(batch->is_valid(), 0);
    single->Release();
    batch->Release();
    EXPECT_EQ(object_count().load(), 0) << "every object was released";
}

TEST(MeltBatch, UnequalLengthsAndMissingArrays) {
    TMeltReactionImpl* r = new TMeltReactionImpl(&shared_model());
    const char s1[] =
        "acgtacgt"
        "gcgc",
               s2[] =
                   "acgtacg"
                   "gcgc";
    const uint32_t n1[] = {8, 4}, n2[] = {7, 4};
    TDuplexRecord out[2];
    INemMessagePacket* packets[2] = {nullptr, nullptr};
    ASSERT_EQ(r->compute_duplexes(2, s1, n1, s2, n2, out, packets), S_OK);
    EXPECT_EQ(out[0].valid, 0);
    EXPECT_EQ(out[0].columns, 0u);
    ASSERT_NE(packets[0], nullptr);
    INemMessage* m = nullptr;
    ASSERT_EQ(packets[0]->get_message(0, &m), 1);
    EXPECT_EQ(m->get_state(), 10);
    EXPECT_EQ(m->has_flag(E_INPUT_NM), 1) << "unequal lengths are bad input";
    m->Release();
    packets[0]->Release();
    // The second duplex starts after the first one's letters on each strand: "gcgc" twice.
    EXPECT_EQ(out[1].valid, 1);
    EXPECT_EQ(out[1].columns, 4u);
    EXPECT_EQ(packets[1], nullptr);

    EXPECT_EQ(r->compute_duplexes(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(r->compute_duplexes(1, s1, nullptr, s1, n2, out, nullptr), E_POINTER);
    EXPECT_EQ(r->compute_duplexes(1, s1, n1, s1, n2, nullptr, nullptr), E_POINTER);
    r->Release();

    TMeltReactionImpl* no_model = new TMeltReactionImpl(nullptr);
    packets[0] = reinterpret_cast<INemMessagePacket*>(1);
    EXPECT_EQ(no_model->compute_duplexes(1, s1, n1, s1, n1, out, packets), E_FAIL);
    EXPECT_EQ(packets[0], nullptr);
    no_model->Release();
}

TEST(MeltBatch, ReachedThroughQueryInterfaceOnTheReaction) {
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltBatch> batch;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch, batch.put_void()), S_OK);
    EXPECT_EQ(batch->AddRef(), 3u) << "one reference each, plus this one";
    EXPECT_EQ(batch->Release(), 2u);
    // Back to the reaction and to one IUnknown identity from either side.
    TComPtr<IMeltReaction> again;
    ASSERT_EQ(batch->QueryInterface(IID_IMeltReaction, again.put_void()), S_OK);
    EXPECT_EQ(again.get(), reaction.get());
    TComPtr<IUnknown> u1, u2;
    ASSERT_EQ(reaction->QueryInterface(IID_IUnknown, u1.put_void()), S_OK);
    ASSERT_EQ(batch->QueryInterface(IID_IUnknown, u2.put_void()), S_OK);
    EXPECT_EQ(u1.get(), u2.get());
    // Releasing through the batch interface last destroys the object.
    again.reset();
    u1.reset();
    u2.reset();
    reaction.reset();
    EXPECT_EQ(object_count().load(), 1);
    batch.reset();
    EXPECT_EQ(object_count().load(), 0);
}
