// Decisions in rounds: the schedule, the bounds on the count of all tables (by hand, by summing
// the hypergeometric terms here, and by their coverage on simulated draws) and the decisions at
// both ends of the bounds.
#include "statistics/rounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(Rounds, ScheduleGrowsToTheLastTable) {
    // 50, 62.5, 78.1, 97.7, 122.1 rounded up; the last round ends at 10,000 exactly.
    const std::vector<unsigned> s = round_schedule(50, 1.25, 10000);
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(std::vector<unsigned>(s.begin(), s.begin() + 5),
              (std::vector<unsigned>{50, 63, 79, 98, 123}));
    EXPECT_EQ(s.back(), 10000u);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]);
    EXPECT_LT(s[s.size() - 2], 10000u);
    EXPECT_EQ(round_schedule(20000, 1.25, 10000), std::vector<unsigned>{10000});
}

// P(X <= x) for X the reaching tables among k of n of which t reach, summed here term by term:
// C(t, j) C(n - t, k - j) / C(n, k).
double cdf_by_terms(unsigned x, unsigned t, unsigned k, unsigned n) {
    auto log_choose = [](double a, double b) {
        return std::lgamma(a + 1) - std::lgamma(b + 1) - std::lgamma(a - b + 1);
    };
    double sum = 0.0;
    for (unsigned j = 0; j <= x && j <= t; ++j)
        if (k >= j && n - t >= k - j)
            sum += std::exp(log_choose(t, j) + log_choose(n - t, k - j) - log_choose(n, k));
    return sum;
}

TEST(Rounds, BoundsOfTheFullDrawByHand) {
    // Ten tables, five drawn, none reaching, alpha = 0.1 (0.05 a side): P(none of 5 | t) is
    // 5/10 = 0.5 at t = 1, then x 4/9 = 0.222, x 3/8 = 0.0833, x 2/7 = 0.0238 at t = 4 (below
    // 0.05): at most 3 of the ten reach. Five of five reaching is the mirror: at least 7.
    const TCountBounds none = TFullDrawBounds(10, 0.1)(5, 0);
    EXPECT_EQ(none.low, 0u);
    EXPECT_EQ(none.high, 3u);
    const TCountBounds all = TFullDrawBounds(10, 0.1)(5, 5);
    EXPECT_EQ(all.low, 7u);
    EXPECT_EQ(all.high, 10u);
    // Every table drawn: the count is known.
    const TCountBounds known = TFullDrawBounds(10000, 1e-8)(10000, 17);
    EXPECT_EQ(known.low, 17u);
    EXPECT_EQ(known.high, 17u);
}

TEST(Rounds, BoundsInvertTheHypergeometricTails) {
    // The high bound is the last count t whose lower tail at `reached` stays above alpha/2, the
    // low bound the first whose upper tail does, with the tails summed here.
    const struct {
        unsigned drawn, reached, n;
        double alpha;
    } cases[] = {{50, 25, 10000, 1e-7},
                 {1000, 3, 10000, 1e-6},
                 {6400, 0, 10000, 2e-8},
                 {120, 119, 500, 0.01},
                 {2000, 40, 10000, 0.05}};
    for (const auto& c : cases) {
        const TCountBounds b = TFullDrawBounds(c.n, c.alpha)(c.drawn, c.reached);
        SCOPED_TRACE(std::to_string(c.drawn) + " " + std::to_string(c.reached));
        EXPECT_GT(cdf_by_terms(c.reached, b.high, c.drawn, c.n), c.alpha / 2);
        if (b.high < c.reached + c.n - c.drawn) {
            EXPECT_LE(cdf_by_terms(c.reached, b.high + 1, c.drawn, c.n), c.alpha / 2);
        }
        const double upper =
            c.reached == 0 ? 1.0 : 1.0 - cdf_by_terms(c.reached - 1, b.low, c.drawn, c.n);
        EXPECT_GT(upper, c.alpha / 2 * (1 - 1e-9));
        if (b.low > c.reached && c.reached > 0) {
            EXPECT_LE(1.0 - cdf_by_terms(c.reached - 1, b.low - 1, c.drawn, c.n),
                      c.alpha / 2 * (1 + 1e-9));
        }
    }
    // 6,400 tables without one reaching: at most 40 of 10,000 (0.4 %) reach, at alpha 2e-8.
    EXPECT_LE(TFullDrawBounds(10000, 2e-8)(6400, 0).high, 40u);
}

TEST(Rounds, BoundsHoldTheFullCountAsOftenAsPromised) {
    // Columns of true p-value p: 400 tables, the first 100 drawn. At alpha = 0.1 the count of
    // all 400 must fall outside the bounds in at most 10 % of the trials (here fewer, the tails
    // being discrete); 4,000 trials give a standard error of 0.5 %.
    std::mt19937_64 random(7);
    for (const double p : {0.002, 0.05, 0.3}) {
        int misses = 0;
        const int trials = 4000;
        for (int trial = 0; trial < trials; ++trial) {
            std::bernoulli_distribution reach(p);
            unsigned first = 0, all = 0;
            for (unsigned i = 0; i < 400; ++i) {
                const unsigned r = reach(random) ? 1 : 0;
                all += r;
                if (i < 100) first += r;
            }
            const TCountBounds b = TFullDrawBounds(400, 0.1)(100, first);
            misses += all < b.low || all > b.high ? 1 : 0;
        }
        EXPECT_LE(misses, trials / 10 + 60) << p;
    }
}

TEST(Rounds, DecisionsAtBothEnds) {
    // Four columns, level 0.05. Low ends 0.001 0.001 0.2 0.02, high ends 0.004 0.05 0.6 0.03.
    // High ends sorted 0.004 0.03 0.05 0.6: q = min over the rest of p m / rank: 0.016, 0.06,
    // 0.0667, 0.6 -> only column 0 is marked at its high end. Low ends sorted 0.001 0.001 0.02
    // 0.2: q = 0.002, 0.002, 0.0267, 0.2 -> columns 0, 1 and 3 marked at the low end.
    const std::vector<TDecision> d =
        bh_decisions({0.001, 0.001, 0.2, 0.02}, {0.004, 0.05, 0.6, 0.03}, 0.05);
    EXPECT_EQ(d, (std::vector<TDecision>{TDecision::Marked, TDecision::Open, TDecision::Unmarked,
                                         TDecision::Open}));
}

}  // namespace
