/*
 * Checks ColumnTable, a grid of float cells with a character label per row and a group number per
 * column. Also checks Column, one vector of values carrying its total and the groups merged into
 * it. small_table builds a 2 by 2 table whose cells run row by row.
 */
#include "alignment/column_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/errors.h"

namespace {

// Rows a and c, groups 0 and 2.
ColumnTable small_table() {
    const float cells[] = {2.5f, 0.5f, 1.25f, 3.0f};
    const char rows[] = {'a', 'c'};
    const unsigned cols[] = {0, 2};
    // The arguments are row count, column count, cells, row labels and column labels; cells[2],
    // which is 1.25, becomes cell(1, 0).
    return ColumnTable(2, 2, cells, rows, cols);
}

// A column of the values, holding one group number.
Column column_of(const std::vector<float>& values, unsigned group) {
    return Column(values.data(), static_cast<int>(values.size()), group);
}

}  // namespace

TEST(ColumnTable, CopiesCellsAndLabels) {
    const ColumnTable t = small_table();
    EXPECT_EQ(t.rows(), 2u);
    EXPECT_EQ(t.cols(), 2u);
    EXPECT_EQ(t.cells(), (std::vector<float>{2.5f, 0.5f, 1.25f, 3.0f}));
    EXPECT_EQ(t.cell(1, 0), 1.25f);
    EXPECT_EQ(t.row_label(1), 'c');
    EXPECT_EQ(t.col_label(1), 2u);
}

TEST(ColumnTable, IntegerMarginsSumTheIntegerParts) {
    const ColumnTable t = small_table();
    int rows[2] = {-1, -1};
    int cols[2] = {-1, -1};
    // Each margin array must hold rows() or cols() entries; the -1 fill shows that every entry is
    // overwritten.
    t.row_margins(rows);
    t.col_margins(cols);
    EXPECT_EQ(rows[0], 2);  // 2 + 0, not 3
    EXPECT_EQ(rows[1], 4);  // 1 + 3
    EXPECT_EQ(cols[0], 3);  // 2 + 1
    EXPECT_EQ(cols[1], 3);  // 0 + 3
}

TEST(ColumnTable, GetColumnCopiesOneGroup) {
    std::vector<float> values{9.0f, 9.0f, 9.0f};
    // The index is the table column (group 2), not a group number; the vector is resized to
    // rows(), so the third 9 goes.
    small_table().get_column(1, values);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 3.0f}));
}

TEST(ColumnTable, InitialSupergroupsMapPresentGroupsToThemselves) {
    std::vector<int> supergroups{7, 7, 7, 7};
    // Indexed by group number, present groups 0 and 2 map to themselves and absent ones get -1.
    small_table().init_supergroups(supergroups);
    EXPECT_EQ(supergroups, (std::vector<int>{0, -1, 2, -1}));

    // A vector too short for a present group keeps its bounds.
    std::vector<int> short_vector{7, 7};
    small_table().init_supergroups(short_vector);
    EXPECT_EQ(short_vector, (std::vector<int>{0, -1}));
}

TEST(ColumnTable, EmptyTable) {
    const ColumnTable empty;
    EXPECT_EQ(empty.rows(), 0u);
    EXPECT_EQ(empty.cols(), 0u);
    EXPECT_TRUE(empty.cells().empty());
}

TEST(Column, BuildsWithTotalAndOneGroup) {
    const Column c = column_of({1.5f, 0.25f, 2.0f}, 4);
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c.total(), 3.75f);
    EXPECT_EQ(c.groups(), (std::vector<unsigned>{4}));
    EXPECT_EQ(c.value(1), 0.25f);
}

TEST(Column, MergeAddsValuesTotalAndGroups) {
    Column a = column_of({1.0f, 2.0f}, 3);
    const Column b = column_of({0.5f, 4.0f}, 1);
    // Values add element by element, the totals add, and b's groups follow a's; b is unchanged.
    a += b;
    EXPECT_EQ(a.values(), (std::vector<float>{1.5f, 6.0f}));
    EXPECT_EQ(a.total(), 7.5f);
    EXPECT_EQ(a.groups(), (std::vector<unsigned>{3, 1}));
    EXPECT_EQ(b.groups(), (std::vector<unsigned>{1}));
}

TEST(Column, AssignReusesAsNew) {
    Column a = column_of({1.0f, 2.0f}, 3);
    a += column_of({1.0f, 1.0f}, 5);
    const float fresh[] = {4.0f, 0.5f, 0.5f};
    // assign drops the earlier groups and total, so only group 8 and a total of 5.0 remain.
    a.assign(fresh, 3, 8);
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(a.total(), 5.0f);
    EXPECT_EQ(a.groups(), (std::vector<unsigned>{8}));
}

TEST(Column, UnequalLengthsRefuseToMerge) {
    Column a = column_of({1.0f, 2.0f}, 0);
    const Column b = column_of({1.0f, 2.0f, 3.0f}, 1);
    // Unequal sizes throw a std::logic_error that is not an EColumnError, and a keeps its values.
    try {
        a += b;
        FAIL() << "no exception";
    } catch (const EColumnError&) {
        FAIL() << "must not be a column error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Column::operator+=: summation of anequal columns");
    }
    EXPECT_EQ(a.values(), (std::vector<float>{1.0f, 2.0f}));
}

TEST(EColumnError, CarriesItsMessageAsALogicError) {
    const EColumnError real("Empty column!");
    EXPECT_STREQ(real.what(), "Empty column!");
    const std::logic_error& base = real;
    EXPECT_STREQ(base.what(), "Empty column!");
}
