/*
 * Checks normal_cdf, binomial_cdf and incomplete_beta_ratio against hand-computed values, an
 * erfc-based reference and direct sums of binomial terms taken in long double. The large-trial
 * cases sum only the side of the distribution farther from the mean and turn an upper sum into 1
 * minus it. A tail near 1e-175 is compared as a ratio, and incomplete_beta_ratio is checked both
 * for its outputs and for a nonzero return on bad arguments.
 */
#include "statistics/special_functions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Binomial probability of exactly j successes, in long double through the log-gamma function.
long double binomial_pmf(unsigned j, unsigned n, long double p) {
    // Works in logs because factorials of tens of thousands overflow any float type; needs j <= n,
    // since n - j is unsigned and would wrap.
    const long double log_choose = std::lgamma(static_cast<long double>(n) + 1) -
                                   std::lgamma(static_cast<long double>(j) + 1) -
                                   std::lgamma(static_cast<long double>(n - j) + 1);
    // log1p(-p) stays accurate for p near 0. Example: j=2, n=4, p=0.5 gives 6 * 0.25 * 0.25 =
    // 0.375.
    return std::exp(log_choose + j * std::log(p) + (n - j) * std::log1p(-p));
}

TEST(NormalCdf, KnownValuesAndClamps) {
    EXPECT_NEAR(normal_cdf(0.0), 0.5, 1e-7);
    EXPECT_NEAR(normal_cdf(-2.0), 0.0227501319, 9e-8);
    EXPECT_NEAR(normal_cdf(2.0), 0.9772498681, 9e-8);
    // Exact equality: at |x| >= 6.5 the result is expected to be exactly 1 or 0.
    EXPECT_EQ(normal_cdf(6.5), 1.0);
    EXPECT_EQ(normal_cdf(-6.5), 0.0);
    EXPECT_EQ(normal_cdf(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(normal_cdf(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(NormalCdf, WithinApproximationErrorOverWholeRange) {
    for (double x = -6.0; x <= 6.0; x += 0.01) {
        // Reference value: Phi(x) = erfc(-x/sqrt(2)) / 2.
        const double exact = 0.5 * std::erfc(-x / std::sqrt(2.0));
        // 7.5e-8 for the formula, plus up to 1e-8 from the constant 0.3989423 (not 0.39894228).
        EXPECT_NEAR(normal_cdf(x), exact, 9e-8) << "x=" << x;
    }
    // Symmetric about 0.
    EXPECT_NEAR(normal_cdf(-1.3) + normal_cdf(1.3), 1.0, 1e-15);
}

TEST(BinomialCdf, SmallCases) {
    EXPECT_EQ(binomial_cdf(4, 4, 0.9999), 1.0);
    // k >= n covers every outcome, so the result is exactly 1.
    EXPECT_EQ(binomial_cdf(7, 4, 0.3), 1.0);
    // (1 + 4 + 6) / 16 = 11/16 = 0.6875.
    EXPECT_NEAR(binomial_cdf(2, 4, 0.5), 0.6875, 1e-14);
    EXPECT_NEAR(binomial_cdf(0, 10, 0.5), 1.0 / 1024.0, 1e-17);
    // 0.8^3 + 3 * 0.2 * 0.64 = 0.512 + 0.384 = 0.896.
    EXPECT_NEAR(binomial_cdf(1, 3, 0.2), 0.896, 1e-14);
    // Degenerate success probabilities.
    EXPECT_EQ(binomial_cdf(3, 10, 0.0), 1.0);
    // With p = 1 all 10 trials succeed, so X <= 3 has probability 0.
    EXPECT_EQ(binomial_cdf(3, 10, 1.0), 0.0);
    EXPECT_EQ(binomial_cdf(0, 1, 1.0), 0.0);
}

struct LargeCase {
    unsigned k, n;
    double p;
};

TEST(BinomialCdf, LargeTrialCountsAgainstDirectSums) {
    const LargeCase cases[] = {
        {25000, 50000, 0.5},       // centre of a wide distribution
        {2, 20000, 1e-4},          // p near 0: a few successes
        {19990, 20000, 1 - 1e-4},  // p near 1: far lower tail
        {9, 30000, 1e-4},          // upper tail almost 1
        {29980, 30000, 0.9995},    // mean 29985
    };
    for (const auto& c : cases) {
        // Sum the smaller side exactly, in long double.
        const long double mean = static_cast<long double>(c.n) * c.p;
        long double expect = 0;
        if (c.k < mean) {
            for (unsigned j = 0; j <= c.k; ++j) {
                // j <= k here, so c.k - j cannot wrap.
                if (c.k - j > 2000) continue;  // terms far below the mean vanish
                expect += binomial_pmf(j, c.n, c.p);
            }
        } else {
            long double upper = 0;
            for (unsigned j = c.k + 1; j <= c.n && j <= c.k + 2000; ++j)
                upper += binomial_pmf(j, c.n, c.p);
            expect = 1 - upper;
        }
        const double got = binomial_cdf(c.k, c.n, c.p);
        // Relative 1e-12, plus 1e-15 absolute for results near 0.
        EXPECT_NEAR(got, static_cast<double>(expect), 1e-12 * static_cast<double>(expect) + 1e-15)
            << "k=" << c.k << " n=" << c.n << " p=" << c.p;
    }
}

TEST(BinomialCdf, TinyTailsKeepRelativeAccuracy) {
    // P(X <= 0) for 40000 trials at p = 0.01 is 0.99^40000, about 1e-175.
    const double expect = std::exp(40000 * std::log1p(-0.01));
    // An absolute tolerance would pass anything near 1e-175, so the ratio is tested.
    EXPECT_NEAR(binomial_cdf(0, 40000, 0.01) / expect, 1.0, 1e-10);
}

TEST(IncompleteBetaRatio, OutputsAndErrors) {
    double w = 0, w1 = 0;
    // With a = b = 1 the ratio equals x, so x = 0.25 gives w = 0.25 and w1 = 0.75.
    EXPECT_EQ(incomplete_beta_ratio(1.0, 1.0, 0.25, 0.75, w, w1), 0);
    EXPECT_NEAR(w, 0.25, 1e-15);
    EXPECT_NEAR(w1, 0.75, 1e-15);
    EXPECT_EQ(incomplete_beta_ratio(2.0, 3.0, 0.0, 1.0, w, w1), 0);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(w1, 1.0);
    EXPECT_EQ(incomplete_beta_ratio(2.0, 3.0, 1.0, 0.0, w, w1), 0);
    EXPECT_EQ(w, 1.0);
    EXPECT_EQ(w1, 0.0);
    // Negative a is rejected and leaves NaN in w.
    EXPECT_NE(incomplete_beta_ratio(-1.0, 3.0, 0.5, 0.5, w, w1), 0);
    EXPECT_TRUE(std::isnan(w));
    EXPECT_NE(incomplete_beta_ratio(1.0, 3.0, 1.5, -0.5, w, w1), 0);
    // x and y must sum to 1; here 0.5 + 0.6 does not.
    EXPECT_NE(incomplete_beta_ratio(1.0, 3.0, 0.5, 0.6, w, w1), 0);
    EXPECT_NE(incomplete_beta_ratio(0.0, 0.0, 0.5, 0.5, w, w1), 0);
}

}  // namespace
