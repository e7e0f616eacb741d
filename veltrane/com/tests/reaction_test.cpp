// The reaction object at the interface: packets, result codes, null pointers. The rules
// themselves are tested on the reaction class (reaction/tests).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "com/com_counts.h"
#include "test_support.h"
#include "veltrane/client.h"

using namespace NearestNeighbour;
using com_test::perfect25;
using com_test::shared_model;

namespace {

// Holds one reaction built on the shared model for the length of a test and releases it when the
// test's scope ends, so no test sees another's conditions or results; operator-> forwards calls
// straight to the object.
struct Reaction {
    TMeltReactionImpl* r = new TMeltReactionImpl(&shared_model());
    ~Reaction() { r->Release(); }
    TMeltReactionImpl* operator->() const { return r; }
};

TEST(ComReactionInput, EmptyAlignmentPacketCarriesStateTenAndInputError) {
    Reaction r;
    // The out pointer starts null, so the ASSERT_NE below shows that compute_duplex itself wrote a
    // packet even though the call reports no valid result.
    INemMessagePacket* p = nullptr;
    EXPECT_EQ(r->compute_duplex("", "", 0, 0, 0, &p), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count(), 1);
    EXPECT_EQ(p->is_empty(), 0);
    INemMessage* m = nullptr;
    ASSERT_EQ(p->get_message(0, &m), 1);
    EXPECT_EQ(m->get_state(), 10);
    EXPECT_EQ(m->message_is_ok(), 0);
    EXPECT_EQ(m->has_flag(7), 1);
    EXPECT_EQ(m->has_flag(1), 1);
    // get_text_length leaves out the terminator, so one more byte is reserved before get_text
    // fills the buffer.
    std::string text(static_cast<std::size_t>(m->get_text_length()) + 1, '\0');
    ASSERT_EQ(m->get_text(&text[0], static_cast<uint32_t>(text.size())), 1);
    EXPECT_STREQ(text.c_str(),
                 "\nState=10:UNKNOWN\nCord=(0,0,0,0)\nResult=ERROR\nWarnings= {7:E_INPUT_NM}"
                 "\nReason=no column to pair: the strands are empty or gaps only");
    // The message and the packet are released separately, because get_message handed out its own
    // reference to the message.
    m->Release();
    p->Release();
}

TEST(ComReactionBoundary, NullPointersAndUnknownValuesAreRefusedByCode) {
    Reaction r;
    const float strand[2] = {-1.0f, -10.0f};
    float out = 5;
    // A valid duplex is computed first, so the later calls have a result to work on and their
    // failures come from the null pointers alone.
    ASSERT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 1);
    // out was preset to 5, which shows that the failing call still writes 0 into the pointer it
    // was given.
    EXPECT_EQ(r->get_dGm_net(strand, nullptr, 37.0f, &out), E_FAIL);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(r->getTm_net(nullptr, strand, &out), E_FAIL);
    EXPECT_EQ(r->get_dGm_net(strand, strand, 37.0f, nullptr), E_FAIL);
    EXPECT_EQ(r->getTm_net(strand, strand, &out), S_OK) << "the same call with its pointers";
    int32_t model = -1;
    EXPECT_EQ(r->get_salt_model(nullptr), E_POINTER);
    EXPECT_EQ(r->set_salt_model(2), E_INVALIDARG);
    EXPECT_EQ(r->get_salt_model(&model), S_OK);
    EXPECT_EQ(model, VELTRANE_SALT_MODEL_DEFAULT);
    // set_conditions and reset_all report failure as 0, not as an HRESULT.
    EXPECT_EQ(r->set_conditions(nullptr), 0);
    EXPECT_EQ(r->reset_all(nullptr), 0);
    TReactionConditions c;
    // Filling c with a byte pattern first lets the memcmp below catch any byte that get_conditions
    // leaves unwritten.
    std::memset(&c, 0x5a, sizeof c);
    EXPECT_EQ(r->get_conditions(&c), &c);
    const TReactionConditions d = veltrane::client::default_conditions();
    EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0) << "every byte written, reserved ones too";
    EXPECT_EQ(r->get_conditions(nullptr), nullptr);
}

TEST(ComReactionPackets, OnePacketPerCallIndependentOfLaterCalls) {
    Reaction r;
    // object_count rises and falls with the library objects created and released, so this baseline
    // lets the test check the exact growth.
    const std::int32_t before = object_count().load();
    INemMessagePacket* first = nullptr;
    r->compute_duplex("", "", 0, 0, 0, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(object_count().load(), before + 2) << "one packet, one message";
    INemMessagePacket* second = nullptr;
    r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, &second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->count(), 1) << "a packet handed out does not change";
    // The perfect 25-mer yields an empty packet, while the first packet keeps its one message.
    EXPECT_EQ(second->count(), 0);
    first->Release();
    second->Release();
    EXPECT_EQ(object_count().load(), before);

    // No out pointer: the result is still computed.
    EXPECT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 1);
    // With a null out pointer no packet is built, so the count stays at the baseline.
    EXPECT_EQ(object_count().load(), before);
}

// A reaction with no model returns 0 and writes null to an out pointer that started non-null,
// instead of building a packet.
TEST(ComReactionPackets, NoModelNoPacket) {
    TMeltReactionImpl* r = new TMeltReactionImpl(nullptr);
    INemMessagePacket* p = reinterpret_cast<INemMessagePacket*>(0x1);
    EXPECT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, &p), 0);
    EXPECT_EQ(p, nullptr);
    r->Release();
}

}  // namespace
