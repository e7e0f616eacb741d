// Message and packet objects: interfaces, reference rules, flags and text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "com/TNemMessageImpl.h"
#include "com/TNemMessagePacketImpl.h"
#include "com/com_counts.h"

using namespace NearestNeighbour;

namespace {

// Returns the new packet with one reference that the caller must Release. EXPECT_NE only records a
// failure, so a null packet would crash at its first use.
TNemMessagePacketImpl* packet_of(const std::vector<TNemMessageInfo>& records) {
    TNemMessagePacketImpl* p = TNemMessagePacketImpl::create(records);
    EXPECT_NE(p, nullptr);
    return p;
}

// Codes at or above 2 test bit code mod 32: 39 and 7 both read bit 7 of 129. Code 1 tests the
// error bit 0, and code 0 answers its absence: 1 for 36, 0 for 129.
TEST(ComMessageObjects, HasFlagReadsErrorBitAndCodes) {
    // flags 129: error bit and E_INPUT (bit 7); 36: bits 2 and 5 without error.
    struct Case {
        std::int32_t flags;
        std::uint8_t code;
        std::int32_t expected;
    };
    const Case cases[] = {
        {129, 0, 0}, {129, 1, 1}, {129, 7, 1}, {129, 8, 0}, {129, 39, 1},  // 39 mod 32 = 7
        {36, 0, 1},  {36, 1, 0},  {36, 2, 1},  {36, 5, 1},  {36, 3, 0},
    };
    for (const Case& c : cases) {
        TNemMessageImpl* m = new TNemMessageImpl(TNemMessageInfo(c.flags, 2));
        EXPECT_EQ(m->has_flag(c.code), c.expected)
            << "flags " << c.flags << " code " << int(c.code);
        // message_is_ok is the inverse of bit 0 alone, whatever the other bits hold.
        EXPECT_EQ(m->message_is_ok(), (c.flags & 1) ? 0 : 1);
        m->Release();
    }
}

TEST(ComMessageObjects, TextNeedsRoomForTheTerminator) {
    // Flag bit 3 without the error bit yields Result=OK and warning 3. The coordinates 4,4,5,5 in
    // the text come from place(5, 0).
    TNemMessageInfo info(1 << 3, 2);
    info.place(5, 0);
    TNemMessageImpl* m = new TNemMessageImpl(info);
    const std::string expected =
        "\nState=2:STACK\nCord=(4,4,5,5)\nResult=OK\nWarnings= {3:W_I2G_APR_NM}";
    const int32_t len = m->get_text_length();
    ASSERT_EQ(len, static_cast<int32_t>(expected.size()));

    std::vector<char> buf(expected.size() + 8, '#');
    // A size equal to the text length leaves no room for the terminator, so it is refused and the
    // buffer stays untouched. One byte more is accepted.
    EXPECT_EQ(m->get_text(buf.data(), static_cast<uint32_t>(len)), 0);
    EXPECT_EQ(buf[0], '#') << "a refused buffer stays untouched";
    EXPECT_EQ(m->get_text(buf.data(), static_cast<uint32_t>(len) + 1), 1);
    EXPECT_EQ(std::string(buf.data()), expected);
    EXPECT_EQ(m->get_text(nullptr, 1000), 0);

    int32_t c[4] = {-9, -9, -9, -9};
    m->get_coordinates(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], 4);
    EXPECT_EQ(c[1], 4);
    EXPECT_EQ(c[2], 5);
    EXPECT_EQ(c[3], 5);
    EXPECT_EQ(m->get_state(), 2);
    m->Release();
}

TEST(ComMessageObjects, GetMessageChecksTheIndex) {
    // Two records give valid indexes 0 and 1 only. The sentinel at 589 is only compared and never
    // dereferenced.
    TNemMessagePacketImpl* p = packet_of({TNemMessageInfo(129, 10), TNemMessageInfo(4, 2)});
    EXPECT_EQ(p->count(), 2);
    EXPECT_EQ(p->is_empty(), 0);
    INemMessage* sentinel = reinterpret_cast<INemMessage*>(0x1);
    INemMessage* m = sentinel;
    EXPECT_EQ(p->get_message(-1, &m), 0);
    EXPECT_EQ(p->get_message(2, &m), 0);
    EXPECT_EQ(m, sentinel) << "a refused index leaves the out pointer untouched";
    ASSERT_EQ(p->get_message(1, &m), 1);
    EXPECT_EQ(m->get_state(), 2);
    m->Release();
    p->Release();

    TNemMessagePacketImpl* empty = packet_of({});
    EXPECT_EQ(empty->is_empty(), 1);
    EXPECT_EQ(empty->count(), 0);
    // With count 0, index 0 is already out of range.
    EXPECT_EQ(empty->get_message(0, &m), 0);
    empty->Release();
}

// The index checks of get_message ask count and is_empty through the object's table: a
// client that interposes on either slot (the tables are the C tables of the public header,
// object pointer first) changes what get_message accepts.
int32_t table_count_zero(INemMessagePacket*) { return 0; }
int32_t table_is_empty_one(INemMessagePacket*) { return 1; }

// Swaps one slot of the object's table in a copy and points the object at the copy. get_message
// then calls the swapped count or is_empty and refuses index 0.
TEST(ComMessageObjects, GetMessageAsksThroughTheObjectsTable) {
    using TSlot = std::uintptr_t;
    using TSlotFn = int32_t (*)(INemMessagePacket*);
    // Under the Itanium layout, two words come before the slots. Slot 3 is is_empty and slot 4 is
    // count, after QueryInterface, AddRef and Release.
    constexpr std::size_t kPrefix = 2;  // offset to top and type information before the slots
    constexpr std::size_t kSlots = 8;   // IUnknown, is_empty, count, get_message, destructor pair
    TNemMessagePacketImpl* p = packet_of({TNemMessageInfo(129, 10), TNemMessageInfo(4, 2)});
    TSlot* original = nullptr;
    // The table pointer is the object's first word.
    std::memcpy(&original, static_cast<void*>(p), sizeof original);
    struct Case {
        std::size_t slot;
        TSlotFn fn;
    };
    for (const Case& c : {Case{4, table_count_zero}, Case{3, table_is_empty_one}}) {
        std::vector<TSlot> table(original - kPrefix, original + kSlots);
        std::memcpy(&table[kPrefix + c.slot], &c.fn, sizeof c.fn);
        TSlot* patched = table.data() + kPrefix;
        std::memcpy(static_cast<void*>(p), &patched, sizeof patched);
        INemMessage* m = nullptr;
        EXPECT_EQ(p->get_message(0, &m), 0) << "slot " << c.slot;
        EXPECT_EQ(m, nullptr) << "slot " << c.slot;
        // The original table is restored inside each pass. The copied vector dies at the end of
        // the pass, and the later get_message and Release calls need a live table.
        std::memcpy(static_cast<void*>(p), &original, sizeof original);
    }
    INemMessage* m = nullptr;
    ASSERT_EQ(p->get_message(0, &m), 1);
    m->Release();
    p->Release();
}

TEST(ComMessageObjects, MessageOutlivesItsPacket) {
    // object_count counts live objects. One record adds two: the packet and its message.
    const std::int32_t before = object_count().load();
    TNemMessagePacketImpl* p = packet_of({TNemMessageInfo(129, 10)});
    EXPECT_EQ(object_count().load(), before + 2);
    INemMessage* m = nullptr;
    ASSERT_EQ(p->get_message(0, &m), 1);
    // Release returning 0 means the packet is gone, yet the message keeps its own reference from
    // get_message.
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(object_count().load(), before + 1) << "the held message stays alive";
    EXPECT_EQ(m->get_state(), 10);
    EXPECT_EQ(m->has_flag(7), 1);
    EXPECT_GT(m->get_text_length(), 0);
    EXPECT_EQ(m->Release(), 0u);
    EXPECT_EQ(object_count().load(), before);
}

TEST(ComMessageObjects, QueryInterfaceAnswersOwnInterfaceOnly) {
    TNemMessagePacketImpl* p = packet_of({TNemMessageInfo(0, 2)});
    INemMessage* m = nullptr;
    ASSERT_EQ(p->get_message(0, &m), 1);

    struct Case {
        IUnknown* object;
        const GUID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {p, &IID_IUnknown, S_OK},
        {p, &IID_INemMessagePacket, S_OK},
        {p, &IID_IMeltReaction, E_NOINTERFACE},
        {p, &IID_INemMessage, E_NOINTERFACE},
        {p, &IID_IClassFactory, E_NOINTERFACE},
        {m, &IID_IUnknown, S_OK},
        {m, &IID_INemMessage, S_OK},
        {m, &IID_INemMessagePacket, E_NOINTERFACE},
        {m, &IID_IMeltReaction, E_NOINTERFACE},
        {p, &IID_IMeltReaction2, E_NOINTERFACE},
        {m, &IID_IMeltReaction2, E_NOINTERFACE},
    };
    // Success must hand back the same pointer and add one reference. m is then held by its packet,
    // by get_message and by this call, so Release leaves 2. p is held by its creation and this
    // call, so Release leaves 1.
    for (const Case& c : cases) {
        // Preset to 0x1 so the test sees that a refused interface writes null.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(c.object->QueryInterface(*c.iid, &out), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(out, static_cast<void*>(c.object));
            // the message is also held by its packet
            EXPECT_EQ(c.object->Release(), c.object == m ? 2u : 1u)
                << "QueryInterface took one reference";
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    m->Release();
    p->Release();
}

}  // namespace
