#include "statistics/hypergeometric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "statistics/philox.h"
#include "statistics/tests/has_margins.h"

namespace {

using Words = std::vector<std::uint64_t>;

Words words(const TPhilox::Block& b) { return {b.w[0], b.w[1], b.w[2], b.w[3]}; }

TEST(Philox, PublishedKnownAnswers) {
    // Known-answer vectors of Philox4x64-10 published with the Random123 library.
    const std::uint64_t f = ~std::uint64_t{0};
    EXPECT_EQ(
        words(TPhilox::bijection({{0, 0, 0, 0}}, {{0, 0}})),
        (Words{0x16554d9eca36314c, 0xdb20fe9d672d0fdc, 0xd7e772cee186176b, 0x7e68b68aec7ba23b}));
    EXPECT_EQ(
        words(TPhilox::bijection({{f, f, f, f}}, {{f, f}})),
        (Words{0x87b092c3013fe90b, 0x438c3c67be8d0224, 0x9cc7d7c69cd777b6, 0xa09caebf594f0ba0}));
    EXPECT_EQ(
        words(TPhilox::bijection(
            {{0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0, 0x082efa98ec4e6c89}},
            {{0x452821e638d01377, 0xbe5466cf34e90c6c}})),
        (Words{0xa528f45403e61d95, 0x38c72dbd566e9788, 0xa5a1610e72fd18b5, 0x57bd43b5e52b7fe6}));
}

TEST(Philox, StreamIsAFunctionOfSeedStreamAndIndex) {
    TPhilox a(7, 3), b(7, 3), other(7, 4);
    std::vector<std::uint64_t> first;
    for (int i = 0; i < 9; ++i) first.push_back(a.next());
    // Value k is word k%4 of the bijection of counter k/4 under the key (seed, stream).
    EXPECT_EQ(first[5], TPhilox::bijection({{1, 0, 0, 0}}, {{7, 3}}).w[1]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b.next(), first[i]);
    EXPECT_NE(other.next(), first[0]);
    a.restart(7, 3);
    EXPECT_EQ(a.next(), first[0]);
    const double u = a.uniform();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}

// Every table with the given margins, by brute force.
void enumerate(const std::vector<int>& rows, const std::vector<int>& cols,
               const std::function<void(const std::vector<int>&)>& visit) {
    const std::size_t nr = rows.size(), nc = cols.size();
    std::vector<int> cells(nr * nc, 0);
    std::vector<int> col_left = cols;
    std::function<void(std::size_t, std::size_t, int)> place = [&](std::size_t r, std::size_t c,
                                                                   int row_left) {
        if (r == nr) {
            for (int left : col_left)
                if (left != 0) return;
            visit(cells);
            return;
        }
        if (c == nc) {
            if (row_left == 0) place(r + 1, 0, r + 1 < nr ? rows[r + 1] : 0);
            return;
        }
        for (int x = 0; x <= std::min(row_left, col_left[c]); ++x) {
            cells[r * nc + c] = x;
            col_left[c] -= x;
            place(r, c + 1, row_left - x);
            col_left[c] += x;
        }
        cells[r * nc + c] = 0;
    };
    place(0, 0, rows[0]);
}

// Fisher's probability of a table: prod r! prod c! / (N! prod n!).
double fisher_probability(const std::vector<int>& rows, const std::vector<int>& cols,
                          const std::vector<int>& cells) {
    double log_p = -std::lgamma(std::accumulate(rows.begin(), rows.end(), 0) + 1.0);
    for (int r : rows) log_p += std::lgamma(r + 1.0);
    for (int c : cols) log_p += std::lgamma(c + 1.0);
    for (int n : cells) log_p -= std::lgamma(n + 1.0);
    return std::exp(log_p);
}

// Draws tables of the margins the given way and checks that every one has the margins and that
// each table's count is within 5 standard deviations of its expectation under Fisher's
// probability.
void expect_fisher_distribution(const std::vector<int>& rows, const std::vector<int>& cols,
                                TPatefield::TRowDraw way, int draws = 100000) {
    std::map<std::vector<int>, double> expected;
    double sum = 0.0;
    enumerate(rows, cols, [&](const std::vector<int>& cells) {
        expected[cells] = fisher_probability(rows, cols, cells);
        sum += expected[cells];
    });
    ASSERT_NEAR(sum, 1.0, 1e-9);  // the enumeration is complete
    TPatefield sampler(way);
    TPhilox random(2024, 0);
    std::map<std::vector<int>, int> seen;
    std::vector<float> cells;
    for (int i = 0; i < draws; ++i) {
        sampler.fill(static_cast<unsigned>(rows.size()), static_cast<unsigned>(cols.size()),
                     rows.data(), cols.data(), cells, random);
        ++seen[std::vector<int>(cells.begin(), cells.end())];
    }
    for (const auto& [table, count] : seen) ASSERT_TRUE(expected.count(table));
    for (const auto& [table, p] : expected) {
        const double mean = draws * p, sd = std::sqrt(draws * p * (1 - p));
        EXPECT_NEAR(seen[table], mean, 5 * sd + 1) << "table of probability " << p;
    }
}

TEST(Patefield, TablesFollowFishersDistributionExactly) {
    struct Case {
        std::vector<int> rows, cols;
    };
    const Case cases[] = {
        {{3, 2, 4}, {4, 3, 2}},     // every cell drawn from a proper range
        {{1, 5, 0, 3}, {2, 2, 5}},  // an empty row, a row of one
        {{6, 2}, {1, 1, 1, 1, 4}},  // a long row
    };
    // Rows dealt item by item, drawn cell by cell, and the cheaper way per row (which deals the
    // rows of these small tables).
    for (const auto way : {TPatefield::TRowDraw::ByItems, TPatefield::TRowDraw::ByCells,
                           TPatefield::TRowDraw::Cheaper})
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(way));
            expect_fisher_distribution(c.rows, c.cols, way);
        }
}

// log of the hypergeometric probability of x marked among `draws` of `total` with `marked`
// marked: C(marked, x) C(total - marked, draws - x) / C(total, draws).
double log_hypergeometric(int x, int draws, int marked, int total) {
    auto log_choose = [](int n, int k) {
        return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
    };
    return log_choose(marked, x) + log_choose(total - marked, draws - x) - log_choose(total, draws);
}

TEST(Patefield, CellsFollowTheHypergeometricDistributionExactly) {
    // 200000 cells per case against the exact probabilities: every value within 5 standard
    // deviations of its expected count, and Pearson's X^2 over the values expected at least 5
    // times below df + 5 sqrt(2 df) (a wrong hat or a wrong symmetry shows in both).
    struct Case {
        int draws, marked, total;
        TPatefield::TCellDraw way;
    };
    using W = TPatefield::TCellDraw;
    const Case cases[] = {
        {9, 5, 12, W::RatioOfUniforms},          // variance 0.6: the hat is tightest here
        {40, 3, 100, W::RatioOfUniforms},        // few marked
        {1480, 1000, 3000, W::RatioOfUniforms},  // variance 166.7, no symmetry used
        {2000, 2500, 3000, W::RatioOfUniforms},  // more than half drawn and marked
        {700, 2400, 3000, W::RatioOfUniforms},   // more than half marked only
        {2600, 300, 3000, W::RatioOfUniforms},   // more than half drawn only
        {400, 200, 800, W::Cheaper},             // variance 50: ratio of uniforms
        {300, 150, 600, W::Cheaper},             // variance 37.6: inversion
        {1480, 1000, 3000, W::Inversion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.draws) + " of " + std::to_string(c.total) + ", " +
                     std::to_string(c.marked) + " marked, way " +
                     std::to_string(static_cast<int>(c.way)));
        TPatefield sampler(TPatefield::TRowDraw::ByCells, c.way);
        TPhilox random(77, 1);
        const int lo = std::max(0, c.draws + c.marked - c.total);
        const int hi = std::min(c.draws, c.marked);
        std::vector<int> seen(static_cast<std::size_t>(hi + 1), 0);
        const int n = 200000;
        for (int i = 0; i < n; ++i) {
            const int x = sampler.draw_cell(c.draws, c.marked, c.total, random);
            ASSERT_GE(x, lo);
            ASSERT_LE(x, hi);
            ++seen[static_cast<std::size_t>(x)];
        }
        double chi2 = 0.0;
        int df = -1;
        for (int x = lo; x <= hi; ++x) {
            const double p = std::exp(log_hypergeometric(x, c.draws, c.marked, c.total));
            const double mean = n * p;
            EXPECT_NEAR(seen[x], mean, 5 * std::sqrt(mean * (1 - p)) + 1) << x;
            if (mean < 5) continue;
            chi2 += (seen[x] - mean) * (seen[x] - mean) / mean;
            ++df;
        }
        EXPECT_LT(chi2, df + 5 * std::sqrt(2.0 * df));
    }
}

TEST(Patefield, RatioOfUniformsHatCoversTheDistribution) {
    // The ratio-of-uniforms draw is exact when its hat covers every value: for each k of the
    // support, max(|k - centre|, |k + 1 - centre|) sqrt(P(k) / P(mode)) <= width / 2, and no
    // value is more likely than the mode. Checked with the exact probabilities on small totals,
    // middling ones and the large variances where the hat is tightest (about 0.995 of the
    // bound at 9877 drawn of 20000 with 9686 marked).
    struct Case {
        int draws, marked, total;
    };
    std::vector<Case> cases = {{9877, 9686, 20000}, {7347, 8737, 20000}, {1, 1, 2},
                               {30, 2, 3000},       {1500, 1500, 3000},  {1, 5000, 10000}};
    for (int total = 2; total <= 40; ++total)
        for (int marked = 1; 2 * marked <= total; ++marked)
            for (int draws = 1; 2 * draws <= total; ++draws)
                cases.push_back({draws, marked, total});
    double tightest = 0.0;
    for (const Case& c : cases) {
        const TPatefield::TRatioHat hat = TPatefield::ratio_hat(c.draws, c.marked, c.total);
        const double log_mode = log_hypergeometric(hat.mode, c.draws, c.marked, c.total);
        for (int k = 0; k <= std::min(c.draws, c.marked); ++k) {
            const double log_ratio = log_hypergeometric(k, c.draws, c.marked, c.total) - log_mode;
            ASSERT_LE(log_ratio, 1e-9) << c.draws << " " << c.marked << " " << c.total;
            const double reach =
                std::max(std::fabs(k - hat.centre), std::fabs(k + 1 - hat.centre)) *
                std::exp(log_ratio / 2) / (hat.width / 2);
            ASSERT_LE(reach, 1.0) << c.draws << " " << c.marked << " " << c.total << " " << k;
            tightest = std::max(tightest, reach);
        }
    }
    EXPECT_GT(tightest, 0.99);  // the hat is not wider than it needs to be
}

TEST(Patefield, ChoosesTheCheaperWayPerRowAndKeepsTheFirstOrderOfItems) {
    // Over 3 columns, the row of 2 items is dealt (at most 4 per column) and the row of 14 is
    // then drawn by cells (the row of 20 follows): such tables follow Fisher's distribution, and
    // a sampler that drew tables before gives the same next table as a fresh one from the same
    // stream (the dealt items are put back in their first order).
    expect_fisher_distribution({14, 2, 20}, {12, 12, 12}, TPatefield::TRowDraw::Cheaper, 40000);
    TPatefield used, fresh;
    TPhilox a(3, 1), b(3, 1), c(3, 2);
    const int rows[] = {14, 2, 20}, cols[] = {12, 12, 12};
    std::vector<float> x, y;
    for (int i = 0; i < 5; ++i) used.fill(3, 3, rows, cols, x, c);
    used.fill(3, 3, rows, cols, x, a);
    fresh.fill(3, 3, rows, cols, y, b);
    EXPECT_EQ(x, y);
}

TEST(Patefield, DrawBelowIsUniform) {
    // 60000 values below 3, 7 and 2^31 - 1 (the last checked by the halves of its range): every
    // class within 5 standard deviations of its share.
    TPhilox random(11, 0);
    for (const std::uint32_t n : {3u, 7u, 2147483647u}) {
        const unsigned classes = n < 100 ? n : 2;
        std::vector<int> seen(classes, 0);
        const int draws = 60000;
        for (int i = 0; i < draws; ++i) {
            const std::uint32_t v = TPatefield::draw_below(n, random);
            ASSERT_LT(v, n);
            ++seen[n < 100 ? v : (v < n / 2 ? 0 : 1)];
        }
        const double p = 1.0 / classes, sd = std::sqrt(draws * p * (1 - p));
        for (int count : seen) EXPECT_NEAR(count, draws * p, 5 * sd) << n;
    }
    // The 32-bit values are the halves of the 64-bit ones, low half first.
    TPhilox whole(4, 4), halves(4, 4);
    const std::uint64_t v = whole.next();
    EXPECT_EQ(halves.next32(), static_cast<std::uint32_t>(v));
    EXPECT_EQ(halves.next32(), static_cast<std::uint32_t>(v >> 32));
    halves.restart(4, 4);
    EXPECT_EQ(halves.next32(), static_cast<std::uint32_t>(v));
}

TEST(Patefield, LargeTablesKeepTheirMarginsAndCellMoments) {
    // Rows 1480 / 900 / 20 / 0 / 600 over four groups; cell (row 0, group 1) is hypergeometric:
    // 1480 drawn from 3000 with 1000 marked, mean 1480*1000/3000 = 493.33,
    // variance 1480 * (1/3) * (2/3) * (3000-1480)/(3000-1) = 328.89 * 0.50684 = 166.70.
    // Drawn by cells and, all but the largest row, dealt item by item.
    const std::vector<int> rows = {1480, 900, 20, 0, 600}, cols = {500, 1000, 1499, 1};
    for (const auto way : {TPatefield::TRowDraw::Cheaper, TPatefield::TRowDraw::ByItems}) {
        TPatefield sampler(way);
        TPhilox random(1, 99);
        std::vector<float> cells;
        double sum = 0.0, squares = 0.0;
        const int draws = 4000;
        for (int i = 0; i < draws; ++i) {
            sampler.fill(5, 4, rows.data(), cols.data(), cells, random);
            ASSERT_TRUE(has_margins(cells, 5, 4, rows.data(), cols.data()));
            sum += cells[1];
            squares += double{cells[1]} * cells[1];
        }
        const double mean = sum / draws, var = squares / draws - mean * mean;
        EXPECT_NEAR(mean, 1480.0 / 3.0, 5 * std::sqrt(166.70 / draws));
        EXPECT_NEAR(var, 166.70, 166.70 * 0.15);
    }
}

TEST(Patefield, DegenerateShapes) {
    TPatefield sampler(TPatefield::TRowDraw::ByItems);
    TPhilox random(5, 5);
    std::vector<float> cells;
    const int one_row[] = {7}, cols3[] = {2, 0, 5};
    sampler.fill(1, 3, one_row, cols3, cells, random);
    EXPECT_EQ(cells, (std::vector<float>{2, 0, 5}));
    const int rows2[] = {4, 3}, one_col[] = {7};
    sampler.fill(2, 1, rows2, one_col, cells, random);
    EXPECT_EQ(std::vector<float>(cells.begin(), cells.begin() + 2), (std::vector<float>{4, 3}));
    // A certain outcome consumes no random value.
    TPhilox fresh(5, 6), same(5, 6);
    EXPECT_EQ(sampler.draw_cell(8, 5, 8, fresh), 5);  // all 8 drawn: all 5 marked ones
    EXPECT_EQ(sampler.draw_cell(4, 0, 9, fresh), 0);  // nothing marked
    EXPECT_EQ(fresh.next(), same.next());
}

}  // namespace
