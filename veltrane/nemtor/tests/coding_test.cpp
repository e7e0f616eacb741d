/*
 * Tests the letter, pair, mismatch and inosine codings of coding.h and the TriMatrix storage that
 * the energy tables build on. Most tests fix a table of expected codes and check each entry, then
 * check the reversal or swap relations that must hold between codes read from either strand. The
 * TriMatrix tests check three things: a cell and its mirrored request share storage, a stack step
 * shares a cell with the same step read from the other strand, and a matrix of size zero is
 * refused through a fatal error.
 */
#include "nemtor/coding.h"

#include <gtest/gtest.h>

#include <string>

#include "dgdh/tests/fatal_message.h"
#include "nemtor/TriMatrix.h"

using namespace NearestNeighbour;

namespace {

// The order matches base codes 0..3, so combo over these letters covers all 16 combinations x*4+y.
const char kBases[] = "acgt";

// Combination x*4+y of two actual bases written as letters.
int combo(char x, char y) { return base_code(x) * 4 + base_code(y); }

}  // namespace

TEST(BaseCoding, Letters) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz-.AC";
    // One code per letter above: -2 for b d h u, 4 for i, 0..3 for a c g t, and -1 for every other
    // character, including the uppercase A and C.
    const int expect[] = {0,  -2, 1,  -2, -1, -1, 2,  -2, 4,  -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, 3,  -2, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (std::size_t k = 0; k < letters.size(); ++k)
        EXPECT_EQ(base_code(letters[k]), expect[k]) << letters[k];
    const std::string upper = "ACGTIN";
    for (int k = 0; k < 6; ++k) EXPECT_EQ(upper_base_code(upper[k]), k < 5 ? k : -1);
}

TEST(PairCoding, PairIndicesAndTheirReversal) {
    EXPECT_EQ(pair_index(combo('a', 't')), 0);
    EXPECT_EQ(pair_index(combo('c', 'g')), 1);
    EXPECT_EQ(pair_index(combo('g', 'c')), 2);
    EXPECT_EQ(pair_index(combo('t', 'a')), 3);
    EXPECT_EQ(pair_index(combo('g', 't')), 4);
    EXPECT_EQ(pair_index(combo('t', 'g')), 5);
    // Only 6 of the 16 combinations may have a pair index, and reversing each must give the index
    // of its swapped bases, e.g. reverse_pair(4) (G.T) equals the index of T.G, 5.
    int pairs = 0;
    for (char x : std::string(kBases))
        for (char y : std::string(kBases)) {
            const int p = pair_index(combo(x, y));
            if (p < 0) continue;
            ++pairs;
            // The same pair read from the other strand swaps its bases.
            EXPECT_EQ(reverse_pair(p), pair_index(combo(y, x))) << x << y;
        }
    EXPECT_EQ(pairs, 6);
    EXPECT_EQ(pair_index(-1), -1);
    EXPECT_EQ(pair_index(16), -1);
    EXPECT_EQ(reverse_pair(-1), -1);
}

TEST(PairCoding, MismatchIndicesAndTheirSwap) {
    // The complementary combinations 3, 6, 9 and 12 (a-t, c-g, g-c, t-a) map to 12; the other
    // twelve take 0..11 in order.
    const int expect[16] = {0, 1, 2, 12, 3, 4, 12, 5, 6, 12, 7, 8, 12, 9, 10, 11};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(mismatch_index(c), expect[c]);
    for (char x : std::string(kBases))
        for (char y : std::string(kBases)) {
            const int m = mismatch_index(combo(x, y));
            if (m == 12) continue;
            EXPECT_EQ(swap_mismatch(m), mismatch_index(combo(y, x))) << x << y;
            EXPECT_EQ(swap_mismatch(swap_mismatch(m)), m);
        }
    // The wobbles keep mismatch indices, e.g. g,t is combo 2*4+3 = 11, whose entry is 8.
    EXPECT_EQ(mismatch_index(combo('g', 't')), 8);
    EXPECT_EQ(mismatch_index(combo('t', 'g')), 10);
    EXPECT_EQ(swap_mismatch(12), 12);
}

TEST(InosineCoding, PairIndicesAndGuanineReading) {
    const struct {
        char x, y;
        int ipair, as_g_pair, as_g_mismatch;
    } cases[] = {
        {'a', 'i', 0, -1, 2},                        // A.I read as A.G (mismatch AG)
        {'c', 'i', 1, 1, 12},                        // C.I read as C.G: a pair
        {'g', 'i', 2, -1, 7}, {'t', 'i', 3, 5, 10},  // T.I read as T.G wobble
        {'i', 't', 4, -1, 6},  // I opposite A (strand 2 shows the complement t)
        {'i', 'g', 5, 2, 12},  // I opposite C read as G.C
        {'i', 'c', 6, -1, 7}, {'i', 'a', 7, 4, 8},  // I opposite T read as G.T
        {'i', 'i', 8, -1, 7}, {'a', 'a', 9, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inosine_pair(c.x, c.y), c.ipair) << c.x << c.y;
        EXPECT_EQ(pair_as_g(c.x, c.y), c.as_g_pair) << c.x << c.y;
        EXPECT_EQ(mismatch_as_g(c.x, c.y), c.as_g_mismatch) << c.x << c.y;
    }
    // Indices 0..3 and 4..7 trade places under reversal, while 8 (I.I) maps to itself.
    const int reversed[9] = {4, 5, 6, 7, 0, 1, 2, 3, 8};
    // For 0..3 the value is combo(x, 'g') for x in a c g t; for example, 1 gives 1*4+2 = 6.
    const int as_g[9] = {2, 6, 10, 14, 8, 9, 10, 11, 10};
    for (int v = 0; v < 9; ++v) {
        EXPECT_EQ(reverse_inosine_pair(v), reversed[v]);
        EXPECT_EQ(inosine_as_g(v), as_g[v]);
    }
    EXPECT_EQ(inosine_as_g(9), -1);
}

// In an aligned column a plain letter twice is a pair; any inosine gives class 6 and mismatch 13,
// and u gives -2 like base_code.
TEST(AlignedColumns, PairClassAndAlignedMismatch) {
    const struct {
        char x, y;
        int cls, mismatch;
    } cases[] = {
        {'a', 'a', 0, 12},  {'c', 'c', 1, 12},  {'g', 'g', 2, 12},
        {'t', 't', 3, 12},  {'g', 'a', 4, 8},  // G opposite T
        {'t', 'c', 5, 10},                     // T opposite G
        {'a', 'g', 7, 1},                      // A opposite C
        {'u', 'u', -2, -1}, {'n', 'n', -1, -1}, {'a', '-', -1, -1},
        {'a', 'i', 6, 13},  {'i', 'i', 6, 13},  {'a', 'u', 7, -1},  // no mismatch index for b d h u
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pair_class(c.x, c.y), c.cls) << c.x << c.y;
        EXPECT_EQ(aligned_mismatch(c.x, c.y), c.mismatch) << c.x << c.y;
    }
}

TEST(AlignedColumns, AlignedMismatchOfNonBaseLettersIsMinusOne) {
    for (char x : {'u', 'b', 'd', 'h', 'n', '-'}) {
        EXPECT_EQ(aligned_mismatch(x, 'a'), -1) << x;
        EXPECT_EQ(aligned_mismatch('a', x), -1) << x;
    }
}

namespace {

// index passes its arguments through unchanged, so these tests see only TriMatrix's own storage of
// a cell and its mirror.
class IdentityMtx : public TriMatrix<int, int, 6> {
  public:
    TPair index(int i, int j) const override { return {i, j}; }
};

class EmptyMtx : public TriMatrix<int, int, 0> {
  public:
    TPair index(int i, int j) const override { return {i, j}; }
};

}  // namespace

TEST(TriMatrix, SymmetricStorage) {
    IdentityMtx m;
    m.fill(0);
    m.at(2, 5) = 7;
    EXPECT_EQ(m.at(5, 2), 7);
    EXPECT_EQ(m.at(2, 4), 0);
    // Every one of the 21 stored cells is distinct.
    int v = 0;
    // A 6x6 triangle has 6*7/2 = 21 cells; numbering them 1..21 and reading each back mirrored
    // shows that no two share storage.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c <= r; ++c) m.at(r, c) = ++v;
    v = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c <= r; ++c) EXPECT_EQ(m.at(c, r), ++v);
}

TEST(TriMatrix, StackStepAndItsStrandTwinShareACell) {
    TStackMtx m;
    for (int p1 = 0; p1 < 6; ++p1)
        for (int p2 = 0; p2 < 6; ++p2) EXPECT_EQ(m.at(p1, p2), 10000.0f);
    // With reverse_pair swapping 0 and 3, 1 and 2, and 4 and 5, the twin of (0,1) is (2,3), and
    // that of (4,2) is (1,5).
    m.at(0, 1) = -1.44f;                                        // AT followed by CG
    EXPECT_EQ(m.at(reverse_pair(1), reverse_pair(0)), -1.44f);  // GC followed by TA
    EXPECT_EQ(&m.at(4, 2), &m.at(1, 5));
    EXPECT_NE(&m.at(0, 1), &m.at(1, 0));
}

TEST(TriMatrix, SimCellsHoldArraysAndReportTransposition) {
    TSimMtx m(12);
    for (int p1 = 0; p1 < 6; ++p1)
        for (int p2 = 0; p2 < 6; ++p2) {
            ASSERT_EQ(m.at(p1, p2).size(), 12u);
            EXPECT_EQ(m.at(p1, p2)[11], 10000.0f);
            // A request and its strand twin address one cell, exactly one of them transposed
            // unless they are the same request.
            const int q1 = reverse_pair(p2), q2 = reverse_pair(p1);
            EXPECT_EQ(&m.at(p1, p2), &m.at(q1, q2));
            // A request is its own twin when p1 equals reverse_pair(p2), e.g. (0,3); such a
            // request is never transposed.
            const bool same_request = p1 == q1;
            EXPECT_EQ(m.transposed(p1, p2) != m.transposed(q1, q2), !same_request);
            EXPECT_TRUE(!same_request || !m.transposed(p1, p2));
        }
    EXPECT_EQ(TSimMtx(144).at(3, 3).size(), 144u);
}

// Building the matrix with size 0 raises the fatal error whose message is compared here.
TEST(TriMatrix, SizeZeroIsRefused) {
    EXPECT_EQ(fatal_test::fatal_message([] { EmptyMtx m; }),
              "\nError template <class T,class TIndex,unsigned size> class TriMatrix: size must be "
              "nonzero value!");
}
