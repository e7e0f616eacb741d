#include "statistics/measures.h"

#include <gtest/gtest.h>

#include "expect_column_error.h"
#include "statistics/pseudocounts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A column of the values, holding one group number.
Column column_of(const std::vector<float>& values, unsigned group) {
    return Column(values.data(), static_cast<int>(values.size()), group);
}

// A table of rows x cols cells; group numbers 0.. unless given.
ColumnTable make_table(unsigned rows, unsigned cols, const std::vector<float>& cells,
                       std::vector<unsigned> groups = {}) {
    if (groups.empty())
        for (unsigned c = 0; c < cols; ++c) groups.push_back(c);
    const std::string labels = std::string("acgt-").substr(0, rows);
    return ColumnTable(rows, cols, cells.data(), labels.data(), groups.data());
}

const char* const kNullCell =
    "MMutInfo::operator(): Unable to calculate mutual information null in contigency table!";

}  // namespace

// ---- mutual information ----

TEST(MMutInfo, TableOperator) {
    const MMutInfo mi;
    EXPECT_EQ(mi(2, 2, {1, 1, 1, 1}), 0.0f);
    const double expected = 2.0 / 6 * std::log(4.0 / 3) * 2 + 1.0 / 6 * std::log(2.0 / 3) * 2;
    EXPECT_NEAR(mi(2, 2, {2, 1, 1, 2}), expected, 1e-6);
    EXPECT_NEAR(expected, 0.0566, 1e-4);
}

TEST(MMutInfo, AgreesWithDoublePrecisionFormula) {
    const unsigned rows = 3, cols = 4;
    const std::vector<float> cells{5.25f, 1, 1, 2, 1, 7.5f, 1.25f, 1, 1, 1, 9, 3.5f};
    std::vector<double> rs(rows, 0), cs(cols, 0);
    double n = 0;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            rs[r] += cells[r * cols + c];
            cs[c] += cells[r * cols + c];
            n += cells[r * cols + c];
        }
    double expected = 0;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            const double p = cells[r * cols + c] / n;
            expected += p * std::log(p / (rs[r] / n * cs[c] / n));
        }
    const float got = MMutInfo()(rows, cols, cells);
    EXPECT_NEAR(got, expected, 2e-6 * expected);
    EXPECT_GT(got, 0.3f);
}

TEST(MWholeMutInfo, AgreesWithTheMeasureOnCountsPlusOne) {
    // Counts {1,0; 0,1} plus one: the table {2,1; 1,2} above,
    // 2 * 2/6 ln(4/3) + 2 * 1/6 ln(2/3) = 0.191788048 - 0.135155036 = 0.056633012.
    MWholeMutInfo whole;
    const int two_rows[] = {1, 1}, two_cols[] = {1, 1};
    whole.set_margins(2, 2, two_rows, two_cols);
    EXPECT_NEAR(whole({1, 0, 0, 1}), 0.056633012, 1e-9);
    EXPECT_NEAR(MWholeMutInfo::of_cells(2, 2, {2, 1, 1, 2}), 0.056633012, 1e-9);
    // Equal for tables that are the same up to the order of rows and groups.
    EXPECT_EQ(whole({0, 1, 1, 0}), whole({1, 0, 0, 1}));

    // A 3 x 4 table of counts with margins 12 / 3 / 11 and 6 / 9 / 4 / 7, and its cells plus one
    // under the single-precision measure (same value within its rounding).
    const std::vector<float> counts{4, 0, 2, 6, 1, 1, 0, 1, 1, 8, 2, 0};
    const int rows[] = {12, 3, 11}, cols[] = {6, 9, 4, 7};
    whole.set_margins(3, 4, rows, cols);
    std::vector<float> plus_one = counts;
    for (float& x : plus_one) x += 1.0f;
    const double expected = MMutInfo()(3, 4, plus_one);
    EXPECT_NEAR(whole(counts), expected, 2e-6 * expected);
    EXPECT_NEAR(MWholeMutInfo::of_cells(3, 4, plus_one), whole(counts), 1e-12);
}

TEST(MMutInfo, ZeroCellIsReportedBeforeAnythingElse) {
    const MMutInfo mi;
    // The first row is empty as well, but the zero cell is met first.
    expect_column_error([&] { mi(2, 2, {0, 0, 1, 1}); }, kNullCell);
    expect_column_error([&] { mi(2, 2, {1, 1, 1, 0}); }, kNullCell);
}

TEST(MMutInfo, ColumnListAndPairOperators) {
    const MMutInfo mi;
    const Column a = column_of({3, 1, 2}, 0);
    const Column b = column_of({1, 4, 1.5f}, 5);
    const Column c = column_of({2, 2, 7}, 2);
    std::vector<Column*> list{const_cast<Column*>(&a), const_cast<Column*>(&b),
                              const_cast<Column*>(&c)};
    EXPECT_EQ(mi(list), mi(3, 3, {3, 1, 2, 1, 4, 2, 2, 1.5f, 7}));
    EXPECT_EQ(mi(a, b), mi(3, 2, {3, 1, 1, 4, 2, 1.5f}));

    expect_column_error([&] { mi(std::vector<Column*>{list[0]}); },
                        "MMutInfo::operator(): Table has less than two columns!!");
    const Column zero = column_of({0, 1, 1}, 1);
    expect_column_error([&] { mi(a, zero); }, kNullCell);
}

// ---- lambda-max ----

struct LambdaCase {
    unsigned rows, cols;
    std::vector<float> cells;
    float expected;
};

class LambdaMaxTable : public ::testing::TestWithParam<LambdaCase> {};

TEST_P(LambdaMaxTable, TableAndColumnListAgree) {
    const LambdaCase& tc = GetParam();
    const MLambdaMax lm;
    EXPECT_FLOAT_EQ(lm(tc.rows, tc.cols, tc.cells), tc.expected);

    std::vector<Column> columns;
    for (unsigned c = 0; c < tc.cols; ++c) {
        std::vector<float> v;
        for (unsigned r = 0; r < tc.rows; ++r) v.push_back(tc.cells[r * tc.cols + c]);
        columns.push_back(column_of(v, c));
    }
    std::vector<Column*> list;
    for (Column& c : columns) list.push_back(&c);
    EXPECT_FLOAT_EQ(lm(list), tc.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LambdaMaxTable,
                         ::testing::Values(LambdaCase{2, 2, {2, 0, 0, 2}, 1.0f},
                                           LambdaCase{2, 2, {1, 1, 1, 1}, 0.0f},
                                           LambdaCase{2, 3, {3, 0, 1, 0, 3, 1}, 0.5f},
                                           LambdaCase{3, 2, {4, 0, 0, 2, 0, 2}, 1.0f},
                                           LambdaCase{3, 3, {4, 1, 1, 0, 1, 1, 0, 2, 2}, 0.375f}));

TEST(MLambdaMax, Errors) {
    const MLambdaMax lm;
    const char* empty = "MLambdaMax::operator(): Empty column!";
    const char* single = "MLambdaMax::operator(): Table has less than two columns!!";
    expect_column_error([&] { lm(2, 3, {1, 0, 2, 1, 0, 2}); }, empty);
    expect_column_error([&] { lm(2, 1, {1, 1}); }, single);
    expect_column_error([&] { lm(0, 2, {}); }, empty);

    Column a = column_of({1, 2}, 0);
    Column zero = column_of({0, 0}, 1);
    expect_column_error([&] { lm(a, zero); }, empty);
    expect_column_error([&] { lm(std::vector<Column*>{&a}); }, single);
    Column longer = column_of({1, 2, 3}, 2);
    EXPECT_THROW(lm(a, longer), EColumnError);
}

TEST(MLambdaMax, RoundingShortfallGivesZero) {
    // Identical columns whose frequencies add up to just under 1 in single precision.
    const Column a = column_of({0.1f, 0.1f, 0.1f}, 0);
    const Column b = column_of({0.1f, 0.1f, 0.1f}, 1);
    const float t = a.total();
    ASSERT_LT(0.1f / t + 0.1f / t + 0.1f / t, 1.0f);
    EXPECT_EQ(MLambdaMax()(a, b), 0.0f);
}

// ---- tree lambda-max ----

TEST(TreeLambdaMax, TooSmallTablesScoreZero) {
    const MLambdaMax lm;
    std::vector<int> supergroups{5, 5};
    EXPECT_EQ(tree_lambda_max(make_table(1, 2, {3, 4}), lm, supergroups), 0.0f);
    EXPECT_EQ(tree_lambda_max(make_table(2, 1, {3, 4}), lm, supergroups), 0.0f);
    EXPECT_EQ(tree_lambda_max(ColumnTable(), lm, supergroups), 0.0f);
    EXPECT_EQ(supergroups, (std::vector<int>{5, 5}));
}

TEST(TreeLambdaMax, TwoGroupsGiveWholeTableScore) {
    std::vector<int> supergroups(4, 9);
    const ColumnTable t = make_table(2, 2, {3, 1, 0, 2}, {1, 3});
    EXPECT_FLOAT_EQ(tree_lambda_max(t, MLambdaMax(), supergroups), MLambdaMax()(2, 2, t.cells()));
    EXPECT_EQ(supergroups, (std::vector<int>{-1, 1, -1, 3}));
}

TEST(TreeLambdaMax, IdenticalGroupsMergeFirst) {
    // Groups 0 and 2 are identical (distance 0); the whole table scores 0.5, the merged level 1.
    std::vector<int> supergroups(3, 9);
    const ColumnTable t = make_table(2, 3, {4, 0, 4, 0, 4, 0});
    EXPECT_FLOAT_EQ(MLambdaMax()(2, 3, t.cells()), 0.5f);
    EXPECT_FLOAT_EQ(tree_lambda_max(t, MLambdaMax(), supergroups), 1.0f);
    EXPECT_EQ(supergroups, (std::vector<int>{0, 1, 0}));
}

TEST(TreeLambdaMax, WholeTableBestKeepsGroupNumbers) {
    // Every group has a base of its own: the undivided table scores 1.
    std::vector<int> supergroups(6, 9);
    const ColumnTable t = make_table(3, 3, {4, 0, 0, 0, 4, 0, 0, 0, 4}, {0, 2, 5});
    EXPECT_FLOAT_EQ(tree_lambda_max(t, MLambdaMax(), supergroups), 1.0f);
    EXPECT_EQ(supergroups, (std::vector<int>{0, -1, 2, -1, -1, 5}));
}

TEST(TreeLambdaMax, AverageLinkageWeightedByTotals) {
    // Frequencies (1,0) (0.75,0.25) (0,1) (0.5,0.5) with totals 4, 16, 4, 4.
    // Pair distances: d01 = d13 = 0.25 (the first in scan order merges), d02 = 1, d03 = d23 = 0.5,
    // d12 = 0.75. After merging 0 and 1 (w = 0.2): d({01},2) = 0.8*0.75 + 0.2*1 = 0.8 and
    // d({01},3) = 0.8*0.25 + 0.2*0.5 = 0.3; level score 0.75*0.4 = 0.3 < 1/3 (the whole table).
    // Merging {01} with 3 next: (1 - 0.3) * lambda-max({013}, {2}) = 0.7 * 0.75 = 0.525.
    std::vector<int> supergroups(4, 9);
    const ColumnTable t = make_table(2, 4, {4, 12, 0, 2, 0, 4, 4, 2});
    EXPECT_NEAR(tree_lambda_max(t, MLambdaMax(), supergroups), 0.525f, 1e-6);
    EXPECT_EQ(supergroups, (std::vector<int>{0, 0, 1, 0}));

    std::vector<int> none;
    EXPECT_NEAR(tree_lambda_max(t, MLambdaMax(), none), 0.525f, 1e-6);
    EXPECT_TRUE(none.empty());
}

TEST(TreeLambdaMax, TiesGoToTheFirstPairInScanOrder) {
    // Frequencies (0.5,0.5) (0.6,0.4) (0.5,0.5) (0.4,0.6). Groups 0 and 2 merge at distance 0
    // (level 0.1); the merged cluster is then 0.1 from both group 1 and group 3, and group 1 comes
    // first: (1 - 0.1) * lambda-max((7,6), (2,3)) = 0.9 * (7/13 + 0.6 - 1).
    std::vector<int> supergroups(4, 9);
    const ColumnTable t = make_table(2, 4, {2, 3, 2, 2, 2, 2, 2, 3});
    EXPECT_NEAR(tree_lambda_max(t, MLambdaMax(), supergroups), 0.9 * (7.0 / 13 + 0.6 - 1), 1e-6);
    EXPECT_EQ(supergroups, (std::vector<int>{0, 0, 0, 1}));
}

namespace {

// Straightforward tree: full distance matrix, clusters copied by value.
float reference_tree(const ColumnTable& t, const ITableMeasure& measure, std::vector<int>& sg) {
    float score = measure(t.rows(), t.cols(), t.cells());
    t.init_supergroups(sg);
    std::vector<Column> cl;
    for (unsigned c = 0; c < t.cols(); ++c) {
        std::vector<float> v;
        t.get_column(c, v);
        cl.push_back(column_of(v, t.col_label(c)));
    }
    const auto pd = [&](std::size_t i, std::size_t j) { return measure(cl[i], cl[j]); };
    std::vector<std::vector<float>> d(cl.size(), std::vector<float>(cl.size(), 0));
    for (std::size_t i = 0; i < cl.size(); ++i)
        for (std::size_t j = i + 1; j < cl.size(); ++j) d[i][j] = d[j][i] = pd(i, j);
    while (cl.size() > 2) {
        std::size_t h = 0, l = 1;
        float dmin = 100000;
        for (std::size_t i = 0; i < cl.size(); ++i)
            for (std::size_t j = i + 1; j < cl.size(); ++j)
                if (d[i][j] < dmin) dmin = d[i][j], h = i, l = j;
        const float w = cl[h].total() / (cl[h].total() + cl[l].total());
        for (std::size_t m = 0; m < cl.size(); ++m)
            if (m != h && m != l) d[m][h] = d[h][m] = (1 - w) * d[m][l] + w * d[m][h];
        cl[h] += cl[l];
        cl.erase(cl.begin() + static_cast<long>(l));
        d.erase(d.begin() + static_cast<long>(l));
        for (auto& row : d) row.erase(row.begin() + static_cast<long>(l));
        std::vector<Column*> list;
        for (Column& c : cl) list.push_back(&c);
        const float level = (1 - dmin) * measure(list);
        if (level > score) {
            score = level;
            for (std::size_t m = 0; m < cl.size(); ++m)
                for (unsigned g : cl[m].groups()) sg[g] = static_cast<int>(m);
        }
    }
    return score;
}

// A random table of one of five kinds: whole counts with the "lambdam" pseudocounts; small
// counts with copied columns (ties, and empty groups that fail); quarter counts; signed values
// (merged clusters whose total cancels fail in the middle of the tree); groups of 4 sequences
// each (distances and weights exact in binary, so that merged distances tie often).
std::vector<float> random_cells(std::mt19937& gen, unsigned rows, unsigned cols, int kind) {
    std::vector<float> cells(rows * cols);
    for (float& x : cells) {
        switch (kind) {
            case 0:
                x = static_cast<float>(gen() % 31);
                break;
            case 1:
                x = static_cast<float>(gen() % 3);
                break;
            case 2:
                x = static_cast<float>(gen() % 6) + (gen() % 2 ? 0.25f : 0.5f);
                break;
            case 3:
                x = static_cast<float>(static_cast<int>(gen() % 5) - 2);
                break;
            default:
                x = 0;
                break;
        }
    }
    if (kind == 4) {
        for (unsigned c = 0; c < cols; ++c)
            for (int s = 0; s < 4; ++s) cells[(gen() % rows) * cols + c] += 1;
    }
    if (kind == 1) {
        for (unsigned c = 0; c < cols; ++c) {
            if (gen() % 3 != 0) continue;
            const unsigned from = gen() % cols;
            for (unsigned r = 0; r < rows; ++r) cells[r * cols + c] = cells[r * cols + from];
        }
    }
    if (kind == 0) {
        for (unsigned c = 0; c < cols; ++c) cells[c] += 1;
        PowCol_PsCounts()(rows, cols, cells);
    }
    return cells;
}

}  // namespace

TEST(TreeLambdaMax, MatchesFullMatrixTreeOnRandomTables) {
    std::mt19937 gen(2024);
    const MLambdaMax lm;
    for (int round = 0; round < 200; ++round) {
        const unsigned rows = 2 + gen() % 4;
        const unsigned cols = 3 + gen() % 12;
        const ColumnTable t = make_table(rows, cols, random_cells(gen, rows, cols, 2));
        std::vector<int> got(cols, 9), want(cols, 9);
        const float score = tree_lambda_max(t, lm, got);
        EXPECT_EQ(score, reference_tree(t, lm, want)) << "round " << round;
        EXPECT_EQ(got, want) << "round " << round;
    }
}

namespace {

// Everything a tree call leaves behind: score bits or error message, and the supergroups.
struct TreeOutcome {
    bool threw = false;
    std::string message;
    std::uint32_t bits = 0;
    std::vector<int> supergroups;
    bool operator==(const TreeOutcome& o) const {
        return threw == o.threw && message == o.message && bits == o.bits &&
               supergroups == o.supergroups;
    }
};

template <typename Tree>
TreeOutcome outcome_of(Tree&& tree, std::size_t supergroup_slots) {
    TreeOutcome out;
    out.supergroups.assign(supergroup_slots, 9);
    try {
        const float score = tree(out.supergroups);
        std::memcpy(&out.bits, &score, sizeof score);
    } catch (const EColumnError& e) {
        out.threw = true;
        out.message = e.what();
    }
    return out;
}

}  // namespace

TEST(TreeLambdaMax, FastPathMatchesReferenceBitForBit) {
    // The flat-array tree and the plain full-matrix reference over Column objects and the
    // measure's own operators must give the same score bits, supergroups and errors.
    std::mt19937 gen(77);
    const MLambdaMax lm;
    int failures = 0;
    for (int round = 0; round < 8000; ++round) {
        const int kind = round % 5;
        const bool large = round % 50 == 0;  // beyond the stack arrays: more groups or rows
        const unsigned rows = large ? 2 + gen() % 10 : 2 + gen() % 4;
        const unsigned cols = large ? 30 + gen() % 10 : 3 + gen() % 18;
        const std::vector<float> cells = random_cells(gen, rows, cols, kind);
        // Group numbers increasing with gaps, and a supergroup vector with room to spare.
        std::vector<unsigned> groups;
        for (unsigned c = 0; c < cols; ++c)
            groups.push_back(static_cast<unsigned>(c + (gen() % 4 == 0 ? 1 : 0) * c));
        const std::string labels(rows, 'a');
        const ColumnTable t(rows, cols, cells.data(), labels.data(), groups.data());
        const std::size_t slots = 2u * cols + 1;

        const TreeOutcome fast =
            outcome_of([&](std::vector<int>& sg) { return tree_lambda_max(t, lm, sg); }, slots);
        const TreeOutcome reference =
            outcome_of([&](std::vector<int>& sg) { return reference_tree(t, lm, sg); }, slots);
        EXPECT_EQ(fast, reference) << "round " << round << ": " << fast.message;
        failures += fast.threw;

        std::vector<int> none;
        float score = 0;
        try {
            score = tree_lambda_max(t, lm, none);
        } catch (const EColumnError&) {
            score = -1;
        }
        EXPECT_TRUE(none.empty());
        if (!fast.threw) {
            std::uint32_t bits;
            std::memcpy(&bits, &score, sizeof score);
            EXPECT_EQ(bits, fast.bits) << "round " << round;
        }
    }
    // The error paths were met, on a fair share of the tables but not on most.
    EXPECT_GT(failures, 100);
    EXPECT_LT(failures, 3000);
}

TEST(TreeLambdaMax, ColumnErrorsArePassedOn) {
    std::vector<int> supergroups(3, 9);
    const ColumnTable empty_group = make_table(2, 3, {1, 0, 2, 1, 0, 2});
    expect_column_error([&] { tree_lambda_max(empty_group, MLambdaMax(), supergroups); },
                        "MLambdaMax::operator(): Empty column!");
    EXPECT_EQ(supergroups, (std::vector<int>{9, 9, 9}));

    // The next tree starts afresh.
    const ColumnTable t = make_table(2, 4, {4, 12, 0, 2, 0, 4, 4, 2});
    std::vector<int> again(4, 9);
    EXPECT_NEAR(tree_lambda_max(t, MLambdaMax(), again), 0.525f, 1e-6);
    EXPECT_EQ(again, (std::vector<int>{0, 0, 1, 0}));
}
