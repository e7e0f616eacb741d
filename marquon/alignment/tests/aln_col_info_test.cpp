/*
 * Checks AlnColInfo, which holds one column's characters. add_seqinfo counts each character by
 * class (index order acgt-rykmswn) and group, and warns on standard error about characters it does
 * not accept. make_table turns those counts into a ColumnTable. Rows appear only for the plain
 * classes met in the column, always in the order a, c, g, t, gap. Columns appear only for groups
 * that are present and below the count given. Ambiguity codes spread their weight over the rows
 * that exist.
 */
#include "alignment/aln_col_info.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "table_labels.h"

namespace {

using Chars = std::vector<std::pair<char, int>>;

// Records each character for its group and returns what was written to standard error.
std::string record(AlnColInfo& info, const Chars& chars) {
    ::testing::internal::CaptureStderr();
    // The two-argument add_seqinfo writes its warnings to standard error, so capture starts before
    // the loop to catch every one.
    for (const auto& [c, g] : chars) info.add_seqinfo(c, g);
    return ::testing::internal::GetCapturedStderr();
}

// One column's characters, each with its group, and the table expected from it.
struct TableCase {
    // Case name, which the lambda at the end of the suite turns into the gtest name.
    const char* name;
    Chars chars;
    int num_groups;
    // Expected row labels joined into one string, e.g. "ac-".
    std::string rows;
    std::vector<unsigned> groups;
    // Cells in row-major order: every group of the first row, then the next row.
    std::vector<float> cells;
};

class MakeTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(MakeTable, SharesAmbiguityCodesOverRows) {
    const TableCase& tc = GetParam();
    AlnColInfo info(3);
    record(info, tc.chars);
    const ColumnTable t = info.make_table(tc.num_groups);
    EXPECT_EQ(row_labels(t), tc.rows);
    EXPECT_EQ(col_labels(t), tc.groups);
    EXPECT_EQ(t.cells(), tc.cells);
}

// In TwoBaseCodeHalves, group 0 holds a, a, r: a gets 2 + 0.5 and g gets 0.5, while group 1 holds
// g, g; so row a reads 2.5, 0 and row g reads 0.5, 2.0. In HalfWithoutRowIsLost the y of group 1
// gives its c half, but no t row exists, so the other half is dropped. In NSharesQuarterWithGapRow
// the n of group 0 adds 0.25 to each of the rows a, c and gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeTable,
    ::testing::Values(
        TableCase{"TwoBaseCodeHalves",
                  {{'a', 0}, {'a', 0}, {'r', 0}, {'g', 1}, {'g', 1}},
                  2,
                  "ag",
                  {0, 1},
                  {2.5f, 0.0f, 0.5f, 2.0f}},
        TableCase{"HalfWithoutRowIsLost",
                  {{'a', 0}, {'a', 0}, {'c', 1}, {'y', 1}},
                  2,
                  "ac",
                  {0, 1},
                  {2.0f, 0.0f, 0.0f, 1.5f}},
        TableCase{"NSharesQuarterWithGapRow",
                  {{'a', 0}, {'n', 0}, {'c', 1}, {'c', 1}, {'-', 1}},
                  2,
                  "ac-",
                  {0, 1},
                  {1.25f, 0.0f, 0.25f, 2.0f, 0.25f, 1.0f}},
        TableCase{"OnlyAmbiguityCodesNoRows", {{'r', 0}, {'n', 1}, {'w', 1}}, 2, "", {0, 1}, {}},
        TableCase{"RowsInFixedOrder",
                  {{'-', 0}, {'t', 0}, {'g', 0}, {'c', 0}, {'a', 0}},
                  1,
                  "acgt-",
                  {0},
                  {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        TableCase{"BdhvAndUnknownCountAsN",
                  {{'a', 0}, {'g', 0}, {'b', 0}, {'u', 0}},
                  1,
                  "ag",
                  {0},
                  {1.5f, 1.5f}},
        TableCase{"GroupsBeyondCountLeftOut",
                  {{'a', 0}, {'c', 1}, {'g', 2}},
                  2,
                  "acg",
                  {0, 1},
                  {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        TableCase{"AbsentGroupsSkipped",
                  {{'a', 1}, {'c', 4}, {'c', 4}},
                  6,
                  "ac",
                  {1, 4},
                  {1.0f, 0.0f, 0.0f, 2.0f}}),
    [](const ::testing::TestParamInfo<TableCase>& p) { return std::string(p.param.name); });

TEST(AlnColInfo, EachTwoBaseCodeHasItsOwnBases) {
    // r, y, k, m, s, w met 1, 2, 4, 8, 16 and 32 times: every row sum tells the codes apart.
    AlnColInfo info(0);
    for (char base : std::string("acgt")) info.add_seqinfo(base, 0);
    const std::string codes = "rykmsw";
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (int n = 0; n < (1 << i); ++n) info.add_seqinfo(codes[i], 0);
    // Each cell is 1 plus half the count of the codes holding that base; e.g. a is r 1 + m 8 + w
    // 32 = 41, giving 1 + 20.5.
    const ColumnTable t = info.make_table(1);
    // a: r m w, c: y m s, g: r k s, t: y k w
    EXPECT_EQ(t.cells(),
              (std::vector<float>{1 + 41 / 2.0f, 1 + 26 / 2.0f, 1 + 21 / 2.0f, 1 + 38 / 2.0f}));
}

// A fresh record has no groups and no characters, so make_table gives a 0 by 0 table whatever
// group count it is passed.
TEST(AlnColInfo, StartsUnscored) {
    const AlnColInfo info(42);
    EXPECT_EQ(info.position(), 42);
    EXPECT_EQ(info.p_value(), 100.0);
    EXPECT_EQ(info.statistic(), 0.0);
    EXPECT_TRUE(info.supergroups().empty());
    EXPECT_EQ(info.group_count(), 0);
    EXPECT_EQ(info.make_table(10).rows(), 0u);
    EXPECT_EQ(info.make_table(10).cols(), 0u);
}

TEST(AlnColInfo, ResultSetters) {
    AlnColInfo info(0);
    info.set_statistic(0.41);
    info.set_p_value(0.0003);
    info.set_supergroups({0, -1, 1});
    EXPECT_EQ(info.statistic(), 0.41);
    EXPECT_EQ(info.p_value(), 0.0003);
    EXPECT_EQ(info.supergroups(), (std::vector<int>{0, -1, 1}));
}

// Class 0 is a, 4 is gap and 5 is r. group_count is 2 because it counts the groups met (0 and 2),
// not the highest group number plus one.
TEST(AlnColInfo, CountsPerClassAndGroup) {
    AlnColInfo info(0);
    EXPECT_EQ(record(info, {{'a', 0}, {'a', 0}, {'-', 2}, {'r', 2}, {'a', 2}}), "");
    EXPECT_EQ(info.count(0, 0), 2u);
    EXPECT_EQ(info.count(0, 2), 1u);
    EXPECT_EQ(info.count(4, 2), 1u);
    EXPECT_EQ(info.count(5, 2), 1u);
    EXPECT_EQ(info.count(1, 0), 0u);
    EXPECT_EQ(info.group_count(), 2);
    EXPECT_TRUE(info.group_present(2));
    EXPECT_FALSE(info.group_present(1));
}

// All three characters land in class 11 (n), but only u and * warn; b is counted as n without a
// word. Each warning names the position given to the constructor, here 7, and the group.
TEST(AlnColInfo, WrongBaseWarnsAndCountsAsN) {
    AlnColInfo info(7);
    EXPECT_EQ(record(info, {{'u', 1}, {'b', 1}, {'*', 0}}),
              "\nWrong base accounted: u in alignment position=7 group=1"
              "\nWrong base accounted: * in alignment position=7 group=0");
    EXPECT_EQ(info.count(11, 1), 2u);
    EXPECT_EQ(info.count(11, 0), 1u);
}

TEST(AlnColInfo, ControlAndHighBytesAreEchoedAsHexEscapes) {
    // The byte itself would put a control character (or half a UTF-8 sequence) into the message.
    AlnColInfo info(0);
    EXPECT_EQ(record(info, {{'\0', 0}, {'\x1b', 0}, {'\x7f', 1}, {'\xe9', 1}}),
              "\nWrong base accounted: \\x00 in alignment position=0 group=0"
              "\nWrong base accounted: \\x1b in alignment position=0 group=0"
              "\nWrong base accounted: \\x7f in alignment position=0 group=1"
              "\nWrong base accounted: \\xe9 in alignment position=0 group=1");
    EXPECT_EQ(info.count(11, 0), 2u);
}

TEST(AlnColInfo, GroupsFromHundredOnAreCounted) {
    // The grouped format once dropped groups from the hundredth on with a warning; every group
    // now counts, in its own table column.
    AlnColInfo info(0);
    EXPECT_EQ(record(info, {{'a', 99}, {'a', 100}, {'c', 150}, {'c', 300}}), "");
    EXPECT_EQ(info.group_count(), 4);
    // Table columns are the present groups in rising order (99, 100, 150, 300), so column index 3
    // carries label 300; row a reads 1, 1, 0, 0 and row c reads 0, 0, 1, 1.
    const ColumnTable t = info.make_table(301);
    EXPECT_EQ(t.rows(), 2u);
    ASSERT_EQ(t.cols(), 4u);
    EXPECT_EQ(t.col_label(3), 300u);
    EXPECT_EQ(t.cells(), (std::vector<float>{1, 1, 0, 0, 0, 0, 1, 1}));
}

// Group 0 is met twice but counted once. The cells come out as a: 1, 0; c: 0, 1; g: 1, 0.
TEST(AlnColInfo, GroupMetAgainCountsOnce) {
    AlnColInfo info(0);
    record(info, {{'a', 0}, {'c', 1}, {'g', 0}});
    EXPECT_EQ(info.group_count(), 2);
    const ColumnTable t = info.make_table(2);
    EXPECT_EQ(t.cols(), 2u);
    EXPECT_EQ(t.cells(), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}));
}

}  // namespace
