// IMeltBatch: many duplexes per call give what one compute_duplex per duplex gives.
#include <gtest/gtest.h>

#include <cmath>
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

// One duplex case: the two aligned strands, passed as they are to both paths, and the column count
// the batch record must report for them.
struct TPair {
    std::string s1, s2;
    uint32_t columns;  // counted by hand: gap-only columns left out
};

// The record of one duplex read through the single-duplex methods.
TDuplexRecord one_at_a_time(IMeltReaction* r, const TPair& p) {
    // The record is zeroed whole, padding included, because it is later compared with the batch
    // record by memcmp; stray padding bytes would make equal records differ.
    TDuplexRecord d;
    std::memset(&d, 0, sizeof d);
    TComPtr<INemMessagePacket> packet;
    // Only s1's length is passed, so in the refused-letter and gap cases both strands must have
    // the same size; the packet slot is filled by the call.
    r->compute_duplex(p.s1.data(), p.s2.data(), static_cast<uint32_t>(p.s1.size()), 0, 0,
                      packet.put());
    float v[2];
    // get_dGdH's return value becomes the valid flag, narrowed to one byte as the batch record
    // stores it.
    d.valid = static_cast<uint8_t>(r->get_dGdH(v));
    d.dG = v[0];
    d.dH = v[1];
    r->get_corrected_dGdH(v);
    d.dG_corrected = v[0];
    d.dH_corrected = v[1];
    // getTm returns Tm and writes dS through its pointer, filling two record fields in one call.
    d.Tm = r->getTm(&d.dS);
    // compute_duplex hands back a packet even for a clean duplex (the consumer checks this too),
    // so count() gives 0 there; the batch instead leaves a null slot for that case.
    d.messages = packet->count();
    // The hand count goes into the reference record, so the memcmp below checks the batch's own
    // column count against it.
    d.columns = p.columns;
    return d;
}

}  // namespace

// Seven duplexes, from a perfect match down to empty strands, run through one batch call on one
// reaction and one at a time on a second reaction set up the same way; each record must match byte
// for byte.
TEST(MeltBatch, RecordsEqualOneDuplexAtATime) {
    const std::vector<TPair> pairs = {
        {"gcatgcgtacgttagcctagcaagt", "gcatgcgtacgttagcctagcaagt", 25},  // perfect
        {"gcatgcaagtcagtcgatgc", "gcatgcaagtgagtcgatgc", 20},            // C.C mismatch
        {"gcatgcaagt-cagtcgatgc-", "gcatgcaagtacagtcgatgc-", 21},        // bulge, gap-only column
        {"gcatgcaiitcagtcgatgc", "gcatgcaggtcagtcgatgc", 20},            // inosine: a message
        {"acgtnacgt", "acgtaacgt", 9},                                   // refused letter
        {"--", "--", 0},                                                 // gaps only
        {"", "", 0},                                                     // empty
    };
    // The strands are joined with no separator; n1 and n2 alone mark the ends, so the second
    // duplex starts at offset 25 on both texts.
    std::string text1, text2;
    std::vector<uint32_t> n1, n2;
    for (const TPair& p : pairs) {
        text1 += p.s1;
        text2 += p.s2;
        n1.push_back(static_cast<uint32_t>(p.s1.size()));
        n2.push_back(static_cast<uint32_t>(p.s2.size()));
    }
    // Plain new and a manual Release at the end, so object_count can be checked to reach zero
    // afterwards.
    TMeltReactionImpl* single = new TMeltReactionImpl(&shared_model());
    TMeltReactionImpl* batch = new TMeltReactionImpl(&shared_model());
    TReactionConditions c = veltrane::client::default_conditions();
    c.Na = 0.05f;
    c.Mg = 0.0015f;
    // set_conditions returns 1 when it accepts the conditions; both reactions must hold identical
    // ones or the compared values differ.
    ASSERT_EQ(single->set_conditions(&c), 1);
    ASSERT_EQ(batch->set_conditions(&c), 1);
    // The corrected dG and dH are among the compared bytes, so both reactions need the same
    // correction type.
    single->setMChip_corrections(1);
    batch->setMChip_corrections(1);

    std::vector<TDuplexRecord> got(pairs.size());
    // Every slot starts as the non-null address 1, so each one must be overwritten by the batch,
    // with null or a real packet, before the loop below reads it.
    std::vector<INemMessagePacket*> packets(pairs.size(), reinterpret_cast<INemMessagePacket*>(1));
    ASSERT_EQ(batch->compute_duplexes(static_cast<uint32_t>(pairs.size()), text1.data(), n1.data(),
                                      text2.data(), n2.data(), got.data(), packets.data()),
              S_OK);
    // The single reaction is reused for every pair; each call replaces its previous result, so the
    // order of pairs does not matter here.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const TDuplexRecord want = one_at_a_time(single, pairs[k]);
        EXPECT_EQ(std::memcmp(&want, &got[k], sizeof want), 0) << "duplex " << k;
        // A batch slot holds a packet exactly when its record counts at least one message.
        EXPECT_EQ(packets[k] != nullptr, got[k].messages > 0) << "duplex " << k;
        if (packets[k]) {
            EXPECT_EQ(packets[k]->count(), got[k].messages);
            // Packets returned by the batch belong to the caller and are released here, once each.
            packets[k]->Release();
        }
    }
    // The perfect duplex is valid, the inosine pair carries a message, and the refused letter 'n'
    // makes record 4 invalid.
    EXPECT_EQ(got[0].valid, 1);
    EXPECT_GT(got[3].messages, 0);
    EXPECT_EQ(got[4].valid, 0);
    // A refused duplex reports Tm as -273.15, absolute zero in degrees Celsius.
    EXPECT_EQ(got[4].Tm, -273.15f);
    // The reaction keeps the last duplex of the batch as its result.
    EXPECT_EQ(batch->is_valid(), 0);
    single->Release();
    batch->Release();
    // Both reactions and every packet were released, so no live object may remain.
    EXPECT_EQ(object_count().load(), 0) << "every object was released";
}

// A batch of two: the first with strands of unequal length is refused, the second is a valid
// 4-column duplex; then null-argument and missing-model cases.
TEST(MeltBatch, UnequalLengthsAndMissingArrays) {
    TMeltReactionImpl* r = new TMeltReactionImpl(&shared_model());
    const char s1[] =
        "acgtacgt"
        "gcgc",
               s2[] =
                   "acgtacg"
                   "gcgc";
    // n1 and n2 differ in the first entry only: 8 against 7 letters, then 4 and 4.
    const uint32_t n1[] = {8, 4}, n2[] = {7, 4};
    TDuplexRecord out[2];
    // Slots start null; the second, valid duplex must leave its slot null.
    INemMessagePacket* packets[2] = {nullptr, nullptr};
    ASSERT_EQ(r->compute_duplexes(2, s1, n1, s2, n2, out, packets), S_OK);
    EXPECT_EQ(out[0].valid, 0);
    // A duplex refused for unequal lengths reports no columns at all.
    EXPECT_EQ(out[0].columns, 0u);
    ASSERT_NE(packets[0], nullptr);
    INemMessage* m = nullptr;
    ASSERT_EQ(packets[0]->get_message(0, &m), 1);
    // State 10 is also the state the consumer sees for an empty alignment.
    EXPECT_EQ(m->get_state(), 10);
    EXPECT_EQ(m->has_flag(E_INPUT_NM), 1) << "unequal lengths are bad input";
    m->Release();
    packets[0]->Release();
    // The second duplex starts after the first one's letters on each strand: "gcgc" twice.
    EXPECT_EQ(out[1].valid, 1);
    EXPECT_EQ(out[1].columns, 4u);
    EXPECT_EQ(packets[1], nullptr);

    // A count of zero reads none of the arrays, so all may be null and the call still succeeds.
    EXPECT_EQ(r->compute_duplexes(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    // A null length array is refused with E_POINTER, as is a null record array below.
    EXPECT_EQ(r->compute_duplexes(1, s1, nullptr, s1, n2, out, nullptr), E_POINTER);
    EXPECT_EQ(r->compute_duplexes(1, s1, n1, s1, n2, nullptr, nullptr), E_POINTER);
    r->Release();

    // A reaction built without a model fails the whole batch with E_FAIL yet still clears the
    // packet slot it was given.
    TMeltReactionImpl* no_model = new TMeltReactionImpl(nullptr);
    packets[0] = reinterpret_cast<INemMessagePacket*>(1);
    EXPECT_EQ(no_model->compute_duplexes(1, s1, n1, s1, n1, out, packets), E_FAIL);
    EXPECT_EQ(packets[0], nullptr);
    no_model->Release();
}

// One object behind both interfaces: a shared reference count, the same IUnknown, and destruction
// only when the last reference of any kind is released.
TEST(MeltBatch, ReachedThroughQueryInterfaceOnTheReaction) {
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltBatch> batch;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch, batch.put_void()), S_OK);
    // The count is shared: the reaction pointer and the batch pointer hold one each, and this
    // AddRef makes 3.
    EXPECT_EQ(batch->AddRef(), 3u) << "one reference each, plus this one";
    EXPECT_EQ(batch->Release(), 2u);
    // Back to the reaction and to one IUnknown identity from either side.
    TComPtr<IMeltReaction> again;
    ASSERT_EQ(batch->QueryInterface(IID_IMeltReaction, again.put_void()), S_OK);
    // Querying back from the batch interface returns the very pointer the object was first used
    // through.
    EXPECT_EQ(again.get(), reaction.get());
    TComPtr<IUnknown> u1, u2;
    ASSERT_EQ(reaction->QueryInterface(IID_IUnknown, u1.put_void()), S_OK);
    ASSERT_EQ(batch->QueryInterface(IID_IUnknown, u2.put_void()), S_OK);
    // Both sides give one IUnknown pointer, as COM identity requires.
    EXPECT_EQ(u1.get(), u2.get());
    // Releasing through the batch interface last destroys the object.
    again.reset();
    u1.reset();
    u2.reset();
    reaction.reset();
    // Four references are dropped while the batch pointer still holds one, so the object is still
    // alive.
    EXPECT_EQ(object_count().load(), 1);
    batch.reset();
    // The last reference, held through the batch interface, destroys the object.
    EXPECT_EQ(object_count().load(), 0);
}

namespace {

// One duplex through IMeltBatch2 with the given flags.
struct TRead {
    TDuplexRecord record;
    TDuplexChoice choice;
};
// Runs one duplex through compute_duplexes2 with the given flags and no packet array, and returns
// its record and choice.
TRead read_one(IMeltBatch2* b, uint32_t flags, const std::string& s1, const std::string& s2) {
    TRead r;
    const uint32_t n1 = static_cast<uint32_t>(s1.size()), n2 = static_cast<uint32_t>(s2.size());
    // Each string passes its own length, so unequal strands reach the library and are judged
    // there.
    EXPECT_EQ(b->compute_duplexes2(1, flags, s1.data(), &n1, s2.data(), &n2, &r.record, &r.choice,
                                   nullptr),
              S_OK);
    return r;
}

}  // namespace

// With conditions of factor 2, the automatic choice gives 1 for a self-complementary pair and
// keeps 2 otherwise, whichever strand form is given; a refused duplex reports factor 2 and no
// species.
TEST(MeltBatch2, ReadsEitherStrandFormAndChoosesTheFactor) {
    // Conditions with factor 2: a pair of two species keeps it, one species takes 1.
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TReactionConditions c = veltrane::client::default_conditions();
    c.OligCFactor = 2;
    ASSERT_EQ(reaction->set_conditions(&c), 1);
    TComPtr<IMeltBatch2> batch;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch2, batch.put_void()), S_OK);
    // ALIGNED takes strand 2 as written under strand 1, PARTNER as the partner strand read 5' to
    // 3', and AUTO_FACTOR lets the library choose the factor.
    const uint32_t aligned = VELTRANE_DUPLEX_ALIGNED, partner = VELTRANE_DUPLEX_PARTNER,
                   automatic = VELTRANE_DUPLEX_AUTO_FACTOR;
    // factor and self are the expected choice fields; refused is 0 or the message code the refusal
    // carries.
    struct TCase {
        const char* what;
        std::string s1, s2;
        uint32_t flags;
        int factor, self, refused;
    } cases[] = {
        // gcgcatatgcgc read backwards and complemented is itself: one species.
        {"one species", "gcgcatatgcgc", "gcgcatatgcgc", automatic, 1, 1, 0},
        {"one species, factor fixed", "gcgcatatgcgc", "gcgcatatgcgc", aligned, 2, 1, 0},
        {"partner form", "gcgcatatgcgc", "GCGCATATGCGC", partner | automatic, 1, 1, 0},
        {"two species", "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc", automatic, 2, 0, 0},
        {"partner of two species", "gcatgcaagtcagtcgatgc", "gcatcgactgacttgcatgc",
         partner | automatic, 2, 0, 0},
        {"gaps only are no species", "---", "---", automatic, 2, 0, VELTRANE_E_INPUT_NM},
        {"gap in a partner", "gcgcatatgcgc", "gcgcat-tgcgc", partner | automatic, 2, 0,
         VELTRANE_E_INPUT_NM},
        {"low identity", "aaaaaaaaaa", "acgtgcgtgc", automatic, 2, 0, VELTRANE_E_LOWID_NM},
    };
    // Every case is a separate call on the same batch; each call's choice is read before the next.
    for (const TCase& t : cases) {
        const TRead r = read_one(batch.get(), t.flags, t.s1, t.s2);
        EXPECT_EQ(r.choice.factor, t.factor) << t.what;
        EXPECT_EQ(r.choice.self_complementary, t.self) << t.what;
        EXPECT_EQ(r.choice.refused, t.refused) << t.what;
        // A record is valid exactly when nothing was refused.
        EXPECT_EQ(r.record.valid, t.refused == 0 ? 1 : 0) << t.what;
    }
    // The partner form gives the record of the aligned form.
    const TRead a = read_one(batch.get(), aligned, "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc");
    // The second strand is the first reversed and complemented, so both calls describe one duplex
    // and must give equal records.
    const TRead p = read_one(batch.get(), partner, "gcatgcaagtcagtcgatgc", "gcatcgactgacttgcatgc");
    EXPECT_EQ(std::memcmp(&a.record, &p.record, sizeof a.record), 0);

    // Factor 1 chosen per duplex equals conditions of factor 1; the reaction keeps it for the
    // last duplex's derived values.
    TComPtr<IMeltReaction> one(new TMeltReactionImpl(&shared_model()));
    // A reference reaction fixed at factor 1 must match the automatic choice of 1 for the
    // self-complementary 12-mer.
    c.OligCFactor = 1;
    ASSERT_EQ(one->set_conditions(&c), 1);
    ASSERT_EQ(one->compute_duplex("gcgcatatgcgc", "gcgcatatgcgc", 12, 0, 0, nullptr), 1);
    const TRead s = read_one(batch.get(), automatic, "gcgcatatgcgc", "gcgcatatgcgc");
    float dS1 = 0, dS2 = 0;
    EXPECT_EQ(s.record.Tm, one->getTm(&dS1));
    // After the batch, the reaction's own getTm uses the factor chosen for its last duplex, so Tm
    // and dS agree with the reference.
    EXPECT_EQ(reaction->getTm(&dS2), s.record.Tm);
    EXPECT_EQ(dS1, dS2);
    // compute_duplex goes back to the conditions' factor.
    ASSERT_EQ(reaction->compute_duplex("gcgcatatgcgc", "gcgcatatgcgc", 12, 0, 0, nullptr), 1);
    // compute_duplex on the same strands uses the conditions' factor 2 again, so its Tm differs
    // from the batch's.
    EXPECT_NE(reaction->getTm(nullptr), s.record.Tm);

    TDuplexRecord record;
    const uint32_t n = 4;
    // Flag value 8 is not among those the batch accepts, so the call is refused.
    EXPECT_EQ(batch->compute_duplexes2(1, 8u, "acgt", &n, "acgt", &n, &record, nullptr, nullptr),
              E_INVALIDARG)
        << "unknown flags";
    // COMPLEMENT builds the partner from strand 1; combining it with PARTNER is refused.
    EXPECT_EQ(batch->compute_duplexes2(1, VELTRANE_DUPLEX_COMPLEMENT | VELTRANE_DUPLEX_PARTNER,
                                       "acgt", &n, "acgt", &n, &record, nullptr, nullptr),
              E_INVALIDARG)
        << "no partner strand to read when none is given";
}

// aligned_strand turns a partner strand into the aligned form; keep_error_text routes condition
// errors to a buffer the caller reads instead of standard error.
TEST(MeltBatch2, AlignedStrandAndErrorText) {
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltBatch2> batch;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch2, batch.put_void()), S_OK);
    // 5'-ACGTi-3' under its partner: reversed, complemented, lower case; i pairs as itself.
    char out[6] = "?????";
    // ACGTi reversed is iTGCA, complemented and lower-cased iacgt; inosine stays i.
    EXPECT_EQ(batch->aligned_strand("ACGTi", 5, out), S_OK);
    EXPECT_STREQ(out, "iacgt");
    // A gap gives S_FALSE but the strand is still written: ac-g reversed is g-ca, complemented
    // c-gt; only the 4 written chars are read.
    EXPECT_EQ(batch->aligned_strand("ac-g", 4, out), S_FALSE);
    EXPECT_EQ(std::string(out, 4), "c-gt");
    EXPECT_EQ(batch->aligned_strand(nullptr, 4, out), E_POINTER);

    // Kept, the refusal of conditions goes to the caller and not to standard error.
    EXPECT_EQ(batch->keep_error_text(2), E_INVALIDARG);
    ASSERT_EQ(batch->keep_error_text(1), S_OK);
    TReactionConditions c = veltrane::client::default_conditions();
    // Olig of 0 is a missing parameter, so set_conditions refuses these conditions.
    c.Olig = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(reaction->set_conditions(&c), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::string want =
        "\nError ThDCorrections::set_conditions(): This parameter has to be set up:[COlig]!";
    // A null buffer of size 0 just returns the full length, without its terminator.
    EXPECT_EQ(batch->get_error_text(nullptr, 0), want.size());
    char small[6];
    // A short buffer still returns the full length but receives only 5 chars and a terminator.
    EXPECT_EQ(batch->get_error_text(small, sizeof small), want.size());
    EXPECT_STREQ(small, want.substr(0, 5).c_str()) << "cut to the buffer";
    // One byte more than the length fits the whole text and its terminator.
    std::string whole(want.size() + 1, '\0');
    batch->get_error_text(&whole[0], static_cast<uint32_t>(whole.size()));
    EXPECT_EQ(whole.c_str(), want);
    // The next call starts afresh; written again once no longer kept.
    const TReactionConditions defaults = veltrane::client::default_conditions();
    // Any later set_conditions clears the kept text, so an accepted call leaves length 0.
    EXPECT_EQ(reaction->set_conditions(&defaults), 1);
    EXPECT_EQ(batch->get_error_text(nullptr, 0), 0u);
    // With keeping off, the same refusal is written to standard error again, word for word.
    ASSERT_EQ(batch->keep_error_text(0), S_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(reaction->set_conditions(&c), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), want);
}

// IMeltBatch4: the free energy at 37 C under the conditions beside each record, and one
// strand paired with its perfect complement (inosine refused there).
TEST(MeltBatch4, FreeEnergyAtTheConditionsAndTheComplementOfOneStrand) {
    // Each probe is paired with its perfect complement built by the library, under four salt and
    // correction settings, checking the dG returned beside each record.
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltBatch4> batch;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch4, batch.put_void()), S_OK);
    const std::string p = "gcatgcaagtcagtcgatgc";  // dG at 1 M: -26.37 kcal/mol
    // Four probes back to back: the 20-mer twice, a 22-mer ending in three inosines, and a 9-mer
    // with a refused n.
    const std::string probes = p + p + "gcatgcaagtcagtcgatgiii" + "acgtnacgt";
    const uint32_t n[4] = {20, 20, 22, 9};
    const struct {
        float na, mg;
        std::uint8_t mchip;
    } conditions[] = {{1.0f, 0, 0}, {0.05f, 0, 0}, {0.05f, 0.0015f, 0}, {0.05f, 0, 1}};
    for (const auto& c : conditions) {
        TReactionConditions rc = veltrane::client::default_conditions();
        rc.Na = c.na, rc.Mg = c.mg, rc.Olig = 2.5e-7f;
        ASSERT_EQ(reaction->set_conditions(&rc), 1);
        reaction->setMChip_corrections(c.mchip);
        TDuplexRecord r[4];
        TDuplexChoice choice[4];
        float dG[4] = {0, 0, 0, 0};
        // With COMPLEMENT the second strand and its lengths are null; the library derives each
        // partner from the probe.
        ASSERT_EQ(batch->compute_duplexes4(4, VELTRANE_DUPLEX_COMPLEMENT, probes.data(), n, nullptr,
                                           nullptr, r, choice, dG, nullptr, nullptr, 0),
                  S_OK);
        // The round trip dG = dH - 310.15 dS of the record, for every valid one.
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(r[k].valid, 1);
            // 310.15 K is 37 C, so this dG follows from the record's corrected dH and dS.
            EXPECT_NEAR(dG[k], r[k].dH_corrected - 310.15 * r[k].dS, 1e-3);
        }
        // Salt term of 19 steps: 0.368e-3 * 19 * ln[Na+ equivalent] kcal/(mol K), times -310.15.
        const double na_eq = c.na + 0.12 * std::sqrt(c.mg * 1000.0);
        // At 1 M the log is 0 and the expected value is the record's own corrected dG.
        const double expected = r[0].dG_corrected - 310.15 * 0.368e-3 * 19 * std::log(na_eq);
        EXPECT_NEAR(dG[0], expected, 0.01) << c.na << " " << c.mg;
        // Inosine has no single perfect partner; a bad letter stays a bad letter.
        EXPECT_EQ(r[2].valid, 0);
        EXPECT_EQ(choice[2].refused, VELTRANE_E_INPUT_NM);
        // A refused duplex gets NaN as its dG.
        EXPECT_TRUE(std::isnan(dG[2]));
        EXPECT_EQ(choice[3].refused, VELTRANE_E_INPUT_NM);
    }
    // At 50 mM Na+ the 20-mer's -26.37 at 1 M becomes -19.87: 310.15 * 0.368e-3 * 19 * ln 0.05
    // = -6.498 kcal/(mol K) of salt entropy times -310.15 K, by hand.
    TReactionConditions rc = veltrane::client::default_conditions();
    rc.Na = 0.05f;
    ASSERT_EQ(reaction->set_conditions(&rc), 1);
    // Corrections off, so the record's dG is the uncorrected value at 1 M.
    reaction->setMChip_corrections(0);
    TDuplexRecord r;
    float dG = 0;
    TComPtr<INemMessagePacket> packet;
    ASSERT_EQ(batch->compute_duplexes4(1, VELTRANE_DUPLEX_COMPLEMENT, p.data(), n, nullptr, nullptr,
                                       &r, nullptr, &dG, packet.put(), nullptr, 0),
              S_OK);
    EXPECT_NEAR(r.dG, -26.37, 0.005);
    // -26.37 plus 6.50 gives the expected -19.87 at 50 mM.
    EXPECT_NEAR(dG, -19.87, 0.01);

    // The refusal says why, in the closing message and in the record's reason.
    const std::string inosine = "ggitaigaiggicaiatg";
    const uint32_t ni = 18;
    // The reason buffer starts non-empty so the test sees it overwritten.
    char reason[200] = "x";
    ASSERT_EQ(
        batch->compute_duplexes4(1, VELTRANE_DUPLEX_COMPLEMENT, inosine.data(), &ni, nullptr,
                                 nullptr, &r, nullptr, &dG, packet.put(), reason, sizeof reason),
        S_OK);
    EXPECT_STREQ(reason,
                 "strand 1 holds inosine (I at column 3), which has no single perfect partner; "
                 "give the partner strand");
    ASSERT_TRUE(packet);
    INemMessage* m = nullptr;
    // The refusal is the packet's last message, so it is read at count() minus 1.
    ASSERT_TRUE(packet->get_message(packet->count() - 1, &m));
    // The length excludes the terminator, hence the extra byte.
    std::string text(m->get_text_length() + 1, '\0');
    m->get_text(&text[0], static_cast<uint32_t>(text.size()));
    m->Release();
    EXPECT_NE(text.find("strand 1 holds inosine (I at column 3), which has no single perfect "
                        "partner; give the partner strand"),
              std::string::npos)
        << text;
}

// IMeltBatch3 gives each record's reason in the words of its closing message; the reaction keeps
// the last one for get_reason.
TEST(MeltBatch3, ReasonPerRecordAndForTheLastDuplex) {
    // compute_duplexes3 writes each record's reason into a fixed-size block; the reaction keeps
    // the last one for get_reason, and a later valid duplex clears it.
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltBatch3> batch;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch3, batch.put_void()), S_OK);
    TComPtr<IMeltBatch2> batch2;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltBatch2, batch2.put_void()), S_OK);
    // Both queries give one pointer: IMeltBatch3 extends the IMeltBatch2 table.
    EXPECT_EQ(static_cast<IMeltBatch2*>(batch.get()), batch2.get()) << "one table, extended";

    struct Case {
        const char *s1, *s2;
        const char* reason;  // written out by hand from the rules' wording
    };
    const Case cases[] = {
        {"gcatgcgtacgttagcctagcaagt", "gcatgcgtacgttagcctagcaagt", ""},
        {"acgtnacgt", "acgtaacgt", "strand 1: 'n' at column 5 is not one of A, C, G, T, I or '-'"},
        {"acgtacgt", "acgtacg", "the two strands differ in length (8 and 7)"},
        {"acgtacgt", "acgtgtac",
         "the strands pair at 50 % of the columns between their first and last pair; more than "
         "50 % are needed"},
    };
    std::string s1, s2;
    std::vector<uint32_t> n1, n2;
    for (const Case& c : cases) {
        s1 += c.s1, s2 += c.s2;
        n1.push_back(static_cast<uint32_t>(std::strlen(c.s1)));
        n2.push_back(static_cast<uint32_t>(std::strlen(c.s2)));
    }
    // Record k's reason goes into the block at offset k times 200.
    const uint32_t count = static_cast<uint32_t>(n1.size()), size = 200;
    std::vector<TDuplexRecord> records(count);
    // Blocks start as 'x' so an unwritten one fails the string comparison.
    std::vector<char> reasons(count * size, 'x');
    ASSERT_EQ(
        batch->compute_duplexes3(count, VELTRANE_DUPLEX_ALIGNED, s1.data(), n1.data(), s2.data(),
                                 n2.data(), records.data(), nullptr, nullptr, reasons.data(), size),
        S_OK);
    for (uint32_t k = 0; k < count; ++k) {
        EXPECT_STREQ(&reasons[k * size], cases[k].reason) << k;
        // A record is valid exactly when its reason is empty.
        EXPECT_EQ(records[k].valid, cases[k].reason[0] == '\0' ? 1 : 0) << k;
    }
    // The last duplex's reason, whole or cut to the buffer.
    const std::string last = cases[count - 1].reason;
    // A null buffer returns the length of the last duplex's reason.
    EXPECT_EQ(batch->get_reason(nullptr, 0), last.size());
    char small[8];
    EXPECT_EQ(batch->get_reason(small, sizeof small), last.size());
    // An 8-byte buffer takes 7 chars and the terminator.
    EXPECT_EQ(std::string(small), last.substr(0, 7));
    // A reason that does not fit its block is cut; a valid duplex has none.
    char tiny[2 * 4];
    // The offsets skip the first case, so this runs the refused-letter and unequal-length cases.
    ASSERT_EQ(batch->compute_duplexes3(2, VELTRANE_DUPLEX_ALIGNED, s1.data() + n1[0], &n1[1],
                                       s2.data() + n2[0], &n2[1], records.data(), nullptr, nullptr,
                                       tiny, 4),
              S_OK);
    // Each 4-byte block keeps 3 chars and a terminator.
    EXPECT_STREQ(tiny, "str");
    EXPECT_STREQ(tiny + 4, "the");
    // A valid compute_duplex clears the kept reason: length 0, empty text.
    ASSERT_EQ(reaction->compute_duplex(cases[0].s1, cases[0].s2, 25, 0, 0, nullptr), 1);
    EXPECT_EQ(batch->get_reason(small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
}

// IMeltRules: the rules a client checks its input by, with the library's reasons.
TEST(MeltRules, FactorsStrandConcentrationsLengthsAndTheFoldingLimit) {
    // IMeltRules checks one value at a time and writes a reason when it refuses; the folding limit
    // it reports is the one IMeltFold enforces.
    TComPtr<IMeltReaction> reaction(new TMeltReactionImpl(&shared_model()));
    TComPtr<IMeltRules> rules;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltRules, rules.put_void()), S_OK);
    const std::string factor_words =
        "the strand factor is 1 (one self-complementary strand), 2 (one strand in excess) or 4 "
        "(equal strands)";
    char message[256];
    // Only 1, 2 and 4 are accepted, so 0, 3, 8 and -1 must be refused.
    for (const int32_t factor : {0, 1, 2, 3, 4, 8, -1}) {
        const bool known = factor == 1 || factor == 2 || factor == 4;
        std::strcpy(message, "?");
        EXPECT_EQ(rules->check_factor(factor, message, sizeof message),
                  known ? VELTRANE_CONDITIONS_OK : VELTRANE_CONDITIONS_REFUSED)
            << factor;
        // An accepted value writes an empty message, replacing the "?" put there first.
        EXPECT_EQ(message, known ? std::string() : factor_words) << factor;
    }
    struct Pair {
        float top, bottom;
        bool refused;
    };
    // Both zero or both set passes; one without the other is refused.
    for (const Pair& p : {Pair{0, 0, false}, Pair{1e-6f, 5e-7f, false}, Pair{1e-6f, 0, true},
                          Pair{0, 1e-6f, true}}) {
        EXPECT_EQ(rules->check_strand_concentrations(p.top, p.bottom, message, sizeof message),
                  p.refused ? VELTRANE_CONDITIONS_REFUSED : VELTRANE_CONDITIONS_OK);
        EXPECT_EQ(std::string(message),
                  p.refused ? "the strand concentrations are used only as a pair; give both" : "");
    }
    EXPECT_EQ(rules->check_lengths(7, 7, message, sizeof message), VELTRANE_CONDITIONS_OK);
    EXPECT_EQ(rules->check_lengths(4, 5, message, sizeof message), VELTRANE_CONDITIONS_REFUSED);
    EXPECT_STREQ(message, "the two strands differ in length (4 and 5)");
    // A null message buffer of size 0 still gets the verdict.
    EXPECT_EQ(rules->check_lengths(4, 5, nullptr, 0), VELTRANE_CONDITIONS_REFUSED);
    EXPECT_EQ(rules->max_fold_length(), 2000u);

    // The folding refuses one letter more (folding the longest takes seconds: left out).
    TComPtr<IMeltFold> fold;
    ASSERT_EQ(reaction->QueryInterface(IID_IMeltFold, fold.put_void()), S_OK);
    const std::string too_long(rules->max_fold_length() + 1, 't');
    TFoldRecord record;
    // One letter over the limit is refused with E_INVALIDARG before any folding.
    EXPECT_EQ(fold->fold(too_long.data(), rules->max_fold_length() + 1, &record, nullptr),
              E_INVALIDARG);
}
