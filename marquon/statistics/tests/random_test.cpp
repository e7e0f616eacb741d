#include "statistics/random.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/fatal_message.h"
#include "statistics/tests/has_margins.h"

namespace {

TEST(Generator, DefaultStateGivesTheClassicSequence) {
    const int expect[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    TRandom15 g;
    for (int v : expect) EXPECT_EQ(g.next(), v);
}

TEST(Generator, BatchedDrawsEqualTheSerialRecurrence) {
    TRandom15 g;
    std::uint32_t x = 1;
    for (int i = 0; i < 5000; ++i) {
        x = x * 214013u + 2531011u;
        ASSERT_EQ(g.next(), static_cast<int>((x >> 16) & 32767u)) << "draw " << i;
        ASSERT_EQ(g.state(), x);
    }
    // Restarting from a saved state replays the same values.
    const std::uint32_t saved = g.state();
    const int a = g.next(), b = g.next();
    g.set_state(saved);
    EXPECT_EQ(g.next(), a);
    EXPECT_EQ(g.next(), b);
}

// A fresh sampler per test: its stream starts from the default state.
struct RandomTable : ::testing::Test {
    TUniformSampler sampler;
};

TEST_F(RandomTable, DrawPatternWorkedByHand) {
    // Draws 41, 18467, 6334: row 1 (41 mod 2), column 1 (18467 mod 2); then the only row left,
    // 0, without a draw, and column 0 (6334 mod 2); then row 0 and column 1 without draws.
    const int rows[] = {2, 1};
    const int cols[] = {1, 2};
    std::vector<float> cells(4, -1.0f);
    sampler.fill(2, 2, rows, cols, cells);
    EXPECT_EQ(cells, (std::vector<float>{1, 1, 0, 1}));
    EXPECT_EQ(sampler.random().next(), 26500);  // exactly three values consumed
}

TEST_F(RandomTable, KeepsMarginsAndSkipsEmptyRows) {
    const int rows[] = {3, 0, 2, 5};
    const int cols[] = {4, 0, 6};
    std::vector<float> cells(12);
    for (int rep = 0; rep < 500; ++rep) {
        sampler.fill(4, 3, rows, cols, cells);
        ASSERT_TRUE(has_margins(cells, 4, 3, rows, cols));
        ASSERT_EQ(cells[3] + cells[4] + cells[5], 0.0f);
    }
}

TEST_F(RandomTable, DrawsUniformlyNotByRemainingCount) {
    // Row margins (9, 1), column margins (1, 9). Fisher's null puts the single count of row 1
    // into column 0 with probability 1/10; drawing uniformly among active rows and columns
    // pairs them with probability 1/4 + 1/4 * 1/4 + ... = 1/3.
    const int rows[] = {9, 1};
    const int cols[] = {1, 9};
    std::vector<float> cells(4);
    int paired = 0;
    const int reps = 6000;
    for (int rep = 0; rep < reps; ++rep) {
        sampler.fill(2, 2, rows, cols, cells);
        paired += cells[2] == 1.0f;
    }
    EXPECT_NEAR(paired / static_cast<double>(reps), 1.0 / 3.0, 0.03);
}

TEST_F(RandomTable, SingleRowOrColumnCopiesMarginsWithoutDrawing) {
    const int one[] = {7};
    const int three[] = {2, 0, 5};
    std::vector<float> cells(3);
    sampler.fill(1, 3, one, three, cells);
    EXPECT_EQ(cells, (std::vector<float>{2, 0, 5}));
    sampler.fill(3, 1, three, one, cells);
    EXPECT_EQ(cells, (std::vector<float>{2, 0, 5}));
    EXPECT_EQ(sampler.random().next(), 41);
}

TEST_F(RandomTable, ZeroMatrixOrUnequalTotalsAreFatalErrors) {
    const int m[] = {1};
    std::vector<float> cells;
    const std::string zero = "\nError RandMatrix(): zero matrix!";
    EXPECT_EQ(fatal_message([&] { sampler.fill(0, 1, m, m, cells); }), zero);
    EXPECT_EQ(fatal_message([&] { sampler.fill(2, 0, m, m, cells); }), zero);
    // Margins that cannot belong to one table are refused rather than filled past their ends.
    const int rows[] = {2, 3};
    const int cols[] = {1, 1};
    EXPECT_EQ(fatal_message([&] { sampler.fill(2, 2, rows, cols, cells); }),
              "\nError RandMatrix(): margins of unequal totals!");
    EXPECT_EQ(sampler.random().next(), 41);  // nothing drawn
}

// The draw pattern written plainly, one step at a time: a row uniformly among the rows with
// remaining count (a value only when two or more are left), then a column likewise.
std::vector<float> serial_table(TRandom15& g, const std::vector<int>& rows,
                                const std::vector<int>& cols) {
    std::vector<float> cells(rows.size() * cols.size(), 0.0f);
    std::vector<int> row_left = rows, col_left = cols;
    auto pick = [&g](std::vector<int>& left) {
        std::vector<unsigned> active;
        for (unsigned i = 0; i < left.size(); ++i)
            if (left[i] > 0) active.push_back(i);
        const unsigned n = static_cast<unsigned>(active.size());
        const unsigned chosen = n >= 2 ? active[static_cast<unsigned>(g.next()) % n] : active[0];
        --left[chosen];
        return chosen;
    };
    long long total = 0;
    for (int m : rows) total += m;
    for (long long step = 0; step < total; ++step) {
        const unsigned r = pick(row_left);
        const unsigned c = pick(col_left);
        cells[r * cols.size() + c] += 1.0f;
    }
    return cells;
}

TEST(Sampler, UniformTablesEqualThePlainDrawPattern) {
    // Shapes met in alignments and their corners: a conserved column (one major base), a mixed
    // one, empty rows and groups, single counts, more groups than the small divisor table holds,
    // and tables too large for one reservation of values.
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> shapes = {
        {{475, 9, 8, 8}, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
        {{180, 120, 100, 60, 40}, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
        {{1, 299}, {150, 150}},
        {{3, 0, 2, 5}, {4, 0, 6}},
        {{1, 1, 1}, {1, 1, 1}},
        {{2, 1}, {1, 2}},
        {{9, 1}, {1, 9}},
        {{0, 10}, {2, 3, 5}},
        {{10, 0}, {0, 10}},
        {{200, 100}, std::vector<int>(150, 2)},
        {{400, 200}, std::vector<int>(300, 2)},
        {{3000, 1000, 500, 500}, std::vector<int>(50, 100)},
        {{6000, 10}, {3005, 3005}},
    };
    TUniformSampler sampler;
    TRandom15 reference;
    std::vector<float> cells;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const std::vector<int>& rows = shapes[s].first;
        const std::vector<int>& cols = shapes[s].second;
        for (int rep = 0; rep < 40; ++rep) {
            const std::vector<float> expect = serial_table(reference, rows, cols);
            sampler.fill(static_cast<unsigned>(rows.size()), static_cast<unsigned>(cols.size()),
                         rows.data(), cols.data(), cells);
            ASSERT_EQ(std::vector<float>(cells.begin(), cells.begin() + expect.size()), expect)
                << "shape " << s << ", table " << rep;
            ASSERT_EQ(sampler.random().state(), reference.state())
                << "shape " << s << ", table " << rep;
        }
    }
}

TEST(Sampler, TwoSamplersKeepTheirOwnStreams) {
    // The stream belongs to the sampler: drawing from one leaves the other where it was.
    TUniformSampler a, b;
    const int m[] = {2, 2};
    std::vector<float> cells(4);
    for (int i = 0; i < 100; ++i) a.fill(2, 2, m, m, cells);
    b.start_column(7);
    EXPECT_EQ(b.random().next(), 41);
    EXPECT_NE(a.random().state(), b.random().state());
}

}  // namespace
