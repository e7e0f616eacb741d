/*
 * Checks TdGdH arithmetic and flag rules: sums add values and OR flags, differences clear flags,
 * mark sets or clears the error bit and sets code bits, and the predicates read them back. It also
 * checks that raise_fatal throws its message instead of ending the process.
 */
#include "dgdh/TdGdH.h"

#include <gtest/gtest.h>

#include "dgdh/fatal.h"
#include "dgdh/tests/fatal_message.h"

using NearestNeighbour::TdGdH;

TEST(TdGdH, ConstructionClearsFlags) {
    const TdGdH zero;
    EXPECT_EQ(zero.dG, 0.0);
    EXPECT_EQ(zero.dH, 0.0);
    EXPECT_EQ(zero.flags, 0);
    EXPECT_TRUE(zero.is_zero());
    const TdGdH v(-1.5, -8.0);
    EXPECT_EQ(v.dG, -1.5);
    EXPECT_EQ(v.dH, -8.0);
    EXPECT_EQ(v.flags, 0);
    EXPECT_FALSE(v.is_zero());
    // is_zero compares exactly, so even 1e-300 is not zero.
    EXPECT_FALSE(TdGdH(0.0, 1e-300).is_zero());
}

TEST(TdGdH, SumAddsValuesAndOrsFlags) {
    TdGdH a(-1.0, -7.0), b(0.5, 2.0);
    a.mark(3);
    b.mark(2);
    b.mark(1);
    const TdGdH s = a + b;
    EXPECT_DOUBLE_EQ(s.dG, -0.5);
    EXPECT_DOUBLE_EQ(s.dH, -5.0);
    // Bits 3, 2 and 0 give 13; the error bit from b makes the sum not ok.
    EXPECT_EQ(s.flags, (1 << 3) | (1 << 2) | 1);
    EXPECT_FALSE(s.is_ok());
    // Operands are left alone.
    EXPECT_EQ(a.flags, 1 << 3);
}

TEST(TdGdH, AddingToItselfDoublesAndKeepsFlags) {
    TdGdH a(-1.25, -9.5);
    a.mark(5);
    // Adding a value to itself reads each field before writing it, so both values double and the
    // flags stay as they were.
    a += a;
    EXPECT_DOUBLE_EQ(a.dG, -2.5);
    EXPECT_DOUBLE_EQ(a.dH, -19.0);
    EXPECT_EQ(a.flags, 1 << 5);
}

TEST(TdGdH, DifferenceClearsFlags) {
    TdGdH a(-3.0, -20.0), b(-1.0, -5.0);
    a.mark(2);
    b.mark(6);
    b.mark(1);
    const TdGdH d = a - b;
    EXPECT_DOUBLE_EQ(d.dG, -2.0);
    EXPECT_DOUBLE_EQ(d.dH, -15.0);
    EXPECT_EQ(d.flags, 0);
}

TEST(TdGdH, MarkSetsAndClearsBits) {
    TdGdH v;
    v.mark(1);
    EXPECT_EQ(v.flags, 1);
    EXPECT_FALSE(v.is_ok());
    for (int k = 2; k <= 8; ++k) v.mark(k);
    // Bits 0 and 2 through 8 make 1 + 0x1FC = 0x1FD.
    EXPECT_EQ(v.flags, 0x1FD);  // bit 1 never set
    EXPECT_TRUE(v.has_warnings());
    v.mark(0);
    EXPECT_EQ(v.flags, 0x1FC);
    EXPECT_TRUE(v.is_ok());
    TdGdH only_error;
    only_error.mark(1);
    // The error bit alone is flags 1, which is not above 1, so it counts as no warning.
    EXPECT_FALSE(only_error.has_warnings());
}

TEST(RaiseFatal, RaisesTheErrorObjectWithTheMessageAndNeverEndsTheProcess) {
    EXPECT_EQ(
        fatal_test::fatal_message([] { NearestNeighbour::raise_fatal("\nError X::y(): broken!"); }),
        "\nError X::y(): broken!");
    EXPECT_EQ(fatal_test::fatal_message([] {}), "(no fatal condition)");
}
