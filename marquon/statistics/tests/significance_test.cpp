#include "statistics/significance.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/measures.h"
#include "statistics/pseudocounts.h"
#include "statistics/random.h"

namespace {

double p_value_of(double stat, std::vector<double> samples) {
    AlnColInfo column(0);
    set_statistics(column, stat, samples.data(), static_cast<unsigned>(samples.size()));
    EXPECT_EQ(column.statistic(), stat);
    return column.p_value();
}

TEST(SetStatistics, ShareOfSamplesAtLeastAsLarge) {
    std::vector<double> samples(kRandomTables);
    for (unsigned i = 0; i < kRandomTables; ++i) samples[i] = (kRandomTables - 1 - i) * 1e-4;
    EXPECT_DOUBLE_EQ(p_value_of(0.0, samples), 1.0);
    EXPECT_DOUBLE_EQ(p_value_of(0.5, samples), 0.5);
    // Equal to the largest sample: the equal samples count, the p-value is not 0.
    for (unsigned i = 0; i < 5; ++i) samples[i] = 0.9999;
    EXPECT_NEAR(p_value_of(0.9999, samples), 5e-4, 1e-15);
}

TEST(SetStatistics, RoundingNoiseBelowTheStatisticIsATie) {
    const float s = 0.3f;
    std::vector<double> samples(kRandomTables, 0.1);
    // Ten random scores one single-precision step below s: the same table up to summation order.
    for (unsigned i = 0; i < 10; ++i) samples[i] = std::nextafter(s, 0.0f);
    EXPECT_DOUBLE_EQ(p_value_of(s, samples), 0.001);
    // A score truly below s (by 0.03 %) is no tie: every sample is smaller, normal tail.
    for (unsigned i = 0; i < 10; ++i) samples[i] = 0.2999;
    EXPECT_LT(p_value_of(s, samples), 1e-4);
    // The margin is relative: for a negative statistic it also lies below s.
    std::vector<double> negative(kRandomTables, -2.0);
    negative[0] = -0.5 * (1 + 5e-6);
    EXPECT_NEAR(p_value_of(-0.5, negative), 1e-4, 1e-15);
}

TEST(SetStatistics, NormalTailWhenNoSampleReachesTheStatistic) {
    // Mean 0.1 and standard deviation 0.05 (divisor n-1: 0.0500025); s = 0.2 lies two
    // standard deviations above the mean.
    std::vector<double> samples(kRandomTables);
    for (unsigned i = 0; i < kRandomTables; ++i) samples[i] = i % 2 ? 0.05 : 0.15;
    const double sd = 0.05 * std::sqrt(kRandomTables / (kRandomTables - 1.0));
    const double p = p_value_of(0.2, samples);
    EXPECT_NEAR(p, 0.5 * std::erfc((0.1 / sd) / std::sqrt(2.0)), 1e-7);
    EXPECT_NEAR(p, 0.0228, 1e-4);
    // All samples equal: zero spread, the tail is empty.
    EXPECT_EQ(p_value_of(0.2, std::vector<double>(kRandomTables, 0.1)), 0.0);
}

// Scores kRandomTables random tables of the given margins with mutual information, as the
// per-column loop does, and returns the p-value of the observed table.
double mutinfo_p_value(ITableSampler& sampler, unsigned rows, unsigned cols,
                       std::vector<float> observed) {
    std::vector<int> row_margins(rows), col_margins(cols);
    ColumnTable table(rows, cols, observed.data(), std::string(rows, 'a').data(),
                      std::vector<unsigned>(cols, 0).data());
    table.row_margins(row_margins.data());
    table.col_margins(col_margins.data());
    const Simple_PsCounts pseudo;
    const MMutInfo measure;
    pseudo(rows, cols, observed);
    const double stat = static_cast<float>(measure(rows, cols, observed));
    std::vector<double> samples(kRandomTables);
    std::vector<float> cells(rows * cols);
    for (double& sample : samples) {
        sampler.fill(rows, cols, row_margins.data(), col_margins.data(), cells);
        pseudo(rows, cols, cells);
        sample = static_cast<float>(measure(rows, cols, cells));
    }
    AlnColInfo column(0);
    set_statistics(column, stat, samples.data(), kRandomTables);
    return column.p_value();
}

TEST(SetStatistics, RandomPermutationsOfTheColumnTieWithIt) {
    // Margins all 1: every random table is a permutation matrix, the observed one's equal up to
    // the order of the terms, so every sample is as large as the statistic.
    std::vector<float> identity(16, 0.0f);
    for (unsigned i = 0; i < 4; ++i) identity[i * 4 + i] = 1.0f;
    TUniformSampler sampler;
    EXPECT_EQ(mutinfo_p_value(sampler, 4, 4, identity), 1.0);

    // Margins (2, 2): the random tables are the diagonal one, the anti-diagonal one (both as
    // large as the diagonal column) and the uniform one. A second sampler at the same state
    // draws the same tables.
    TUniformSampler twin;
    twin.random().set_state(sampler.random().state());
    std::vector<float> cells(4);
    const int m[] = {2, 2};
    unsigned extreme = 0;
    for (unsigned i = 0; i < kRandomTables; ++i) {
        twin.fill(2, 2, m, m, cells);
        extreme += cells[0] != 1.0f;
    }
    EXPECT_DOUBLE_EQ(mutinfo_p_value(sampler, 2, 2, {2, 0, 0, 2}), extreme / double(kRandomTables));
    EXPECT_GT(extreme, 0u);
}

TEST(SequentialStop, HandWorkedColumns) {
    // Statistic 1.0; scores at or within 1e-5 below it reach it (0.999995 does, 0.99998 not).
    // Scores 0.2 1.0 0.5 0.999995 0.99998 3.0 0.1 1.0 ...: the 1st, 2nd, 3rd and 4th reaching
    // scores are tables 2, 4, 6 and 8. So h = 1 stops at k = 2 with p = 1/2, h = 3 at k = 6
    // with p = 3/6, h = 4 at k = 8 with p = 4/8. h = 0 never stops: all 10000 tables, of which
    // 4 + (10000 - 8) / 4 = 2502 reach (the pattern 0.1 1.0 0.3 0.2 repeats after table 8),
    // p = 2502 / 10000 as without the rule. h = 3000 is never met: p = 0.2502 again.
    std::vector<double> scores = {0.2, 1.0, 0.5, 0.999995, 0.99998, 3.0, 0.1, 1.0};
    while (scores.size() < kRandomTables)
        for (double s : {0.1, 1.0, 0.3, 0.2}) scores.push_back(s);
    const struct {
        unsigned h, k;
        double p;
    } cases[] = {{1, 2, 0.5}, {3, 6, 0.5}, {4, 8, 0.5}, {0, 10000, 0.2502}, {3000, 10000, 0.2502}};
    for (const auto& c : cases) {
        TSequentialStop rule(1.0, c.h);
        std::vector<double> samples;
        while (samples.size() < kRandomTables) {
            samples.push_back(scores[samples.size()]);
            if (rule.stops_at(samples.back())) break;
        }
        AlnColInfo column(0);
        set_statistics(column, 1.0, samples.data(), static_cast<unsigned>(samples.size()), rule);
        EXPECT_EQ(samples.size(), c.k) << c.h;
        EXPECT_EQ(column.tables(), c.k) << c.h;
        EXPECT_DOUBLE_EQ(column.p_value(), c.p) << c.h;
        EXPECT_EQ(column.statistic(), 1.0);
    }
    // Stopped on the last table, or never reaching the statistic: the p-value of all tables,
    // bit for bit (the share 1 - 9990/10000, or the normal tail).
    std::vector<double> last(kRandomTables, 0.0);
    for (unsigned i = kRandomTables - 10; i < kRandomTables; ++i) last[i] = 2.0;
    TSequentialStop rule(1.0, 10);
    for (const double& s : last) EXPECT_EQ(rule.stops_at(s), &s == &last.back());
    AlnColInfo stopped(0), plain(0);
    std::vector<double> copy = last;
    set_statistics(stopped, 1.0, last.data(), kRandomTables, rule);
    set_statistics(plain, 1.0, copy.data(), kRandomTables);
    EXPECT_EQ(stopped.p_value(), plain.p_value());
    EXPECT_EQ(stopped.tables(), kRandomTables);
}

TEST(BinomialEstimator, WorkedExample) {
    std::vector<std::unique_ptr<AlnColInfo>> owned;
    std::vector<AlnColInfo*> list;
    for (double p : {1.0, 0.0001, 0.5, 0.0001}) {
        owned.push_back(std::make_unique<AlnColInfo>(static_cast<int>(owned.size())));
        owned.back()->set_p_value(p);
        list.push_back(owned.back().get());
    }
    std::vector<int> k(4, 0);
    std::vector<double> f(4, 0.0);
    EXPECT_DOUBLE_EQ(binomial_estimator(list, 4, k.data(), f.data()), 0.5);
    EXPECT_EQ(k, (std::vector<int>{1, 3, 0, 0}));
    EXPECT_DOUBLE_EQ(f[0], 1.0);
    EXPECT_NEAR(f[1], 0.6875, 1e-14);
    // The list is left in ascending p-value order.
    EXPECT_EQ(list[0]->p_value(), 0.0001);
    EXPECT_EQ(list[3]->p_value(), 1.0);
    // Same cut-off without graph arrays.
    EXPECT_DOUBLE_EQ(binomial_estimator(list, 4), 0.5);
}

TEST(BinomialEstimator, EdgeLists) {
    std::vector<AlnColInfo*> empty;
    EXPECT_EQ(binomial_estimator(empty, 10), -1.0);

    AlnColInfo a(0), b(1), c(2);
    std::vector<AlnColInfo*> ones{&a, &b};
    a.set_p_value(1.0);
    b.set_p_value(1.0);
    EXPECT_EQ(binomial_estimator(ones, 5), 1.0);

    // p-values so small that 1 - d rounds to 1: every later f is 0, a tie with the best,
    // and the later, larger p-value wins.
    a.set_p_value(1e-20);
    b.set_p_value(1e-19);
    c.set_p_value(2e-19);
    std::vector<AlnColInfo*> tiny{&c, &b, &a};
    std::vector<int> k(3, 0);
    std::vector<double> f(3, -1.0);
    EXPECT_EQ(binomial_estimator(tiny, 3, k.data(), f.data()), 2e-19);
    EXPECT_EQ(k, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f, (std::vector<double>{1.0, 0.0, 0.0}));
}

TEST(BinomialEstimator, LeastProbabilityShowsWhetherTheMarksAreEvidence) {
    AlnColInfo a(0), b(1), c(2), d(3);
    const double p[] = {0.0001, 0.0001, 0.5, 1.0};
    AlnColInfo* columns[] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) columns[i]->set_p_value(p[i]);
    // The worked list: f = 1 at 0.0001, then 11/16 at 0.5.
    std::vector<AlnColInfo*> list{&a, &b, &c, &d};
    double least = -1.0;
    EXPECT_DOUBLE_EQ(binomial_estimator(list, 4, nullptr, nullptr, &least), 0.5);
    EXPECT_NEAR(least, 0.6875, 1e-14);
    // Every level certain under chance: one p-value 0.3 of L = 1 has f = P(X <= 1) = 1, and a
    // list of p-values 1 has no level at all. Both mark every column.
    c.set_p_value(0.3);
    std::vector<AlnColInfo*> one{&c};
    EXPECT_DOUBLE_EQ(binomial_estimator(one, 1, nullptr, nullptr, &least), 0.3);
    EXPECT_EQ(least, 1.0);
    a.set_p_value(1.0);
    b.set_p_value(1.0);
    std::vector<AlnColInfo*> ones{&a, &b};
    EXPECT_EQ(binomial_estimator(ones, 2, nullptr, nullptr, &least), 1.0);
    EXPECT_EQ(least, 1.0);
    // Columns without signal, p-values piled at 1, L = 1500: at 0.9998 (i = 0) f = P(X <= 1500)
    // = 1; at 0.9999 (i = 1) f = 1 - 0.0001^1500, which is 1 in double precision; then 1 ends
    // the walk. The cut-off 0.9999 marks two columns on no evidence.
    a.set_p_value(0.9999);
    b.set_p_value(0.9998);
    c.set_p_value(1.0);
    d.set_p_value(1.0);
    std::vector<AlnColInfo*> high_list{&a, &b, &c, &d};
    EXPECT_DOUBLE_EQ(binomial_estimator(high_list, 1500, nullptr, nullptr, &least), 0.9999);
    EXPECT_EQ(least, 1.0);
}

}  // namespace
