/*
 * Unit tests of TNemMessageInfo, checking its constructor defaults, place(), coordinates() and the
 * text that to_text() builds. The constructor takes a warning-bit word and a state code. place()
 * sets the first position and length and puts the second position back to -1.
 */
#include "nemtor/TNemMessageInfo.h"

#include <gtest/gtest.h>

#include <string>

using NearestNeighbour::TNemMessageInfo;

namespace {

// Seeded with other text, so a to_text that appended rather than overwrote would fail every
// comparison.
std::string text_of(const TNemMessageInfo& m) {
    std::string out = "previous contents";
    m.to_text(out);
    return out;
}

}  // namespace

TEST(TNemMessageInfo, ConstructionAndPlacement) {
    TNemMessageInfo m(1 << 3, 2);
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(m.pos1, -1);
    EXPECT_EQ(m.pos2, -1);
    EXPECT_EQ(m.len1, 0);
    EXPECT_EQ(m.len2, 0);
    EXPECT_TRUE(m.is_ok());
    EXPECT_TRUE(m.has_warnings());
    m.pos2 = 9;
    m.place(7, 2);
    EXPECT_EQ(m.pos1, 7);
    EXPECT_EQ(m.pos2, -1);
    EXPECT_EQ(m.len1, 2);
}

TEST(TNemMessageInfo, Coordinates) {
    const struct {
        int pos1, pos2, len1, len2;
        // Expected s1, s2, e1, e2: a start is pos minus len minus 1 and an end is pos, so pos1 9
        // with len1 2 gives 6 and 9. A pos2 of -1 repeats the first pair, and both at -1 give
        // zeros.
        int c[4];
    } cases[] = {
        {-1, -1, 3, 4, {0, 0, 0, 0}},  // never placed
        {5, -1, 0, 0, {4, 4, 5, 5}},   {9, -1, 2, 7, {6, 6, 9, 9}},
        {9, 20, 2, 3, {6, 16, 9, 20}}, {-1, 4, 0, 0, {-2, 3, -1, 4}},
    };
    for (const auto& c : cases) {
        TNemMessageInfo m(0, 2);
        m.pos1 = c.pos1;
        m.pos2 = c.pos2;
        m.len1 = c.len1;
        m.len2 = c.len2;
        std::int32_t s1, s2, e1, e2;
        m.coordinates(s1, s2, e1, e2);
        EXPECT_EQ(s1, c.c[0]);
        EXPECT_EQ(s2, c.c[1]);
        EXPECT_EQ(e1, c.c[2]);
        EXPECT_EQ(e2, c.c[3]);
    }
}

TEST(TNemMessageInfo, TextForm) {
    TNemMessageInfo stack(1 << 3, 2);
    stack.place(5, 0);
    EXPECT_EQ(text_of(stack),
              "\nState=2:STACK\nCord=(4,4,5,5)\nResult=OK\nWarnings= {3:W_I2G_APR_NM}");

    EXPECT_EQ(text_of(TNemMessageInfo(1, 3)), "\nState=3:SINT2\nCord=(0,0,0,0)\nResult=ERROR");

    TNemMessageInfo loop((1 << 2) | (1 << 5), 8);
    loop.place(12, 3);
    EXPECT_EQ(text_of(loop),
              "\nState=8:LOOP\nCord=(8,8,12,12)\nResult=OK\nWarnings= {2:W_NE_NM, 5:W_ILS_NM}");

    // 0x1FD sets bits 0 and 2 through 8. Only bits 2 to 8 are printed by name, and bit 0 is set in
    // both ERROR cases.
    TNemMessageInfo all(0x1FD, 9);
    all.place(0, 0);  // start column -1 prints as unsigned
    EXPECT_EQ(
        text_of(all),
        "\nState=9:EXTLOOP\nCord=(4294967295,4294967295,0,0)\nResult=ERROR\nWarnings= {2:W_NE_NM, "
        "3:W_I2G_APR_NM, 4:W_ICLS_NM, 5:W_ILS_NM, 6:W_INLSTACK_NM, 7:E_INPUT_NM, 8:E_LOWID_NM}");
}

TEST(TNemMessageInfo, StateNames) {
    const struct {
        int state;
        const char* name;
    } cases[] = {{0, "0:UNKNOWN"}, {1, "1:UNKNOWN"}, {2, "2:STACK"},     {3, "3:SINT2"},
                 {4, "4:SINT4"},   {5, "5:ASINT12"}, {6, "6:UNKNOWN"},   {7, "7:BULDGE"},
                 {8, "8:LOOP"},    {9, "9:EXTLOOP"}, {10, "10:UNKNOWN"}, {255, "255:UNKNOWN"}};
    // States without a name, here 0, 1, 6, 10 and 255, print as the number followed by UNKNOWN.
    for (const auto& c : cases) {
        const std::string t = text_of(TNemMessageInfo(0, static_cast<std::uint8_t>(c.state)));
        EXPECT_EQ(t, std::string("\nState=") + c.name + "\nCord=(0,0,0,0)\nResult=OK");
    }
}
