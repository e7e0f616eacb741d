/*
 * Tests two pseudocount rules on a row-major rows-by-cols float matrix. Simple_PsCounts must add
 * one to every cell. PowCol_PsCounts must add, to every cell of a column, one over the rows-th
 * root of that column's whole count, which is the sum of the integer parts of its cells. A column
 * whose whole count is zero must raise the column error.
 */
#include "statistics/pseudocounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "expect_column_error.h"

TEST(Simple_PsCounts, AddsOneToEveryCell) {
    std::vector<float> cells{0, 2.5f, 1, 0.25f, 3, 0};
    const float before = std::accumulate(cells.begin(), cells.end(), 0.0f);
    // Rows 2 by cols 3 is six cells, so the total rises by exactly 6.
    Simple_PsCounts()(2, 3, cells);
    EXPECT_EQ(cells, (std::vector<float>{1, 3.5f, 2, 1.25f, 4, 1}));
    EXPECT_EQ(std::accumulate(cells.begin(), cells.end(), 0.0f), before + 6);
}

struct PowColCase {
    const char* name;
    unsigned rows, cols;
    std::vector<float> cells;
    std::vector<float> expected;
};

class PowCol : public ::testing::TestWithParam<PowColCase> {};

TEST_P(PowCol, AddsInverseRootOfWholeCount) {
    std::vector<float> cells = GetParam().cells;
    PowCol_PsCounts()(GetParam().rows, GetParam().cols, cells);
    ASSERT_EQ(cells.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_FLOAT_EQ(cells[i], GetParam().expected[i]) << i;
}

// The cube root of 27 is 3, so kInvCbrt27 is an exact 1/3.
const float kInvSqrt2 = 1.0f / std::sqrt(2.0f);
const float kInvCbrt27 = 1.0f / 3.0f;

// Column j is cells j, j + cols, and so on. In EachColumnItsOwn, column 0 holds 4 and 0, count 4,
// so it adds 1/2; column 1 holds 1 and 1, count 2, so it adds 1/sqrt(2). In CubeRoot the count is
// 20 + 6 + 1 = 27.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowCol,
    ::testing::Values(
        PowColCase{"SquareRootOfFour", 2, 1, {4, 0}, {4.5f, 0.5f}},
        PowColCase{
            "EachColumnItsOwn", 2, 2, {4, 1, 0, 1}, {4.5f, 1 + kInvSqrt2, 0.5f, 1 + kInvSqrt2}},
        PowColCase{"IntegerPartsOnly", 2, 1, {1.5f, 1.5f}, {1.5f + kInvSqrt2, 1.5f + kInvSqrt2}},
        PowColCase{"CubeRoot",
                   3,
                   1,
                   {20, 6.75f, 1.5f},
                   {20 + kInvCbrt27, 6.75f + kInvCbrt27, 1.5f + kInvCbrt27}},
        PowColCase{"NoColumns", 2, 0, {}, {}}),
    [](const ::testing::TestParamInfo<PowColCase>& p) { return std::string(p.param.name); });

TEST(PowCol_PsCounts, NullableColumn) {
    const char* message =
        "PowCol_PsCounts::operator(,float* mtx) Matrix - 'mtx' has nullable column!";
    struct {
        unsigned rows, cols;
        std::vector<float> cells;
    } cases[] = {
        {2, 1, {0.5f, 0.5f}},  // ambiguity shares only: no whole count
        {2, 2, {3, 0, 1, 0}},  // second group empty
        {0, 2, {}},            // no rows
    };
    // Each case has a whole count of zero, from truncated fractions, an empty column or no rows.
    for (auto& tc : cases)
        expect_column_error([&] { PowCol_PsCounts()(tc.rows, tc.cols, tc.cells); }, message);
}

TEST(PowCol_PsCounts, UsesSinglePrecisionRoot) {
    // 1/f with f = 7^(1/3) rounded to single precision, then the quotient rounded again.
    std::vector<float> cells{7, 0, 0};
    PowCol_PsCounts()(3, 1, cells);
    // The exponent is rounded to float and the power to float, so that EXPECT_EQ can require bit
    // equality.
    const float f = static_cast<float>(std::pow(7.0, static_cast<double>(1.0f / 3.0f)));
    EXPECT_EQ(cells[1], 1.0f / f);
    EXPECT_EQ(cells[0], 7.0f + 1.0f / f);
}
