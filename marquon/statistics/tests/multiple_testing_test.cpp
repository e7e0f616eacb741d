#include "statistics/multiple_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Eight p-values, m = 8. Sorted: 0.005 0.01 0.03 0.04 0.04 0.2 0.5 1 at ranks 1..8;
// p*m/rank: 0.04 0.04 0.08 0.08 0.064 0.26667 0.571429 1; running minimum from the top:
// 0.04 0.04 0.064 0.064 0.064 0.26667 0.571429 1 (the same as R's p.adjust(p, "BH")).
const std::vector<double> kP = {0.01, 0.04, 0.03, 0.005, 0.5, 0.04, 1.0, 0.2};

TEST(BhQvalues, HandComputedInInputOrder) {
    const std::vector<double> expected = {0.04,      0.064, 0.064, 0.04,
                                          4.0 / 7.0, 0.064, 1.0,   1.6 / 6.0};
    const std::vector<double> q = bh_qvalues(kP);
    ASSERT_EQ(q.size(), kP.size());
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], expected[i], 1e-12) << i;
}

TEST(BhQvalues, MoreTestsThanValuesAndCapAtOne) {
    // m = 12: p*m/rank = 0.06 0.06 0.12 0.12 0.096 0.4 0.857143 1.5; minimum from the top,
    // capped at 1: 0.06 0.06 0.096 0.096 0.096 0.4 0.857143 1.
    const std::vector<double> expected = {0.06, 0.096, 0.096, 0.06, 6.0 / 7.0, 0.096, 1.0, 0.4};
    const std::vector<double> q = bh_qvalues(kP, 12);
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], expected[i], 1e-12) << i;
    // Large p-values only: 0.9*3/1 = 2.7 and so on, all capped; the largest keeps 0.99.
    const std::vector<double> high = bh_qvalues({0.9, 0.95, 0.99});
    EXPECT_NEAR(high[0], 0.99, 1e-12);
    EXPECT_NEAR(high[2], 0.99, 1e-12);
    EXPECT_TRUE(bh_qvalues({}).empty());
}

TEST(BhCutoff, LargestPValueWhoseQValueIsWithinTheLevel) {
    struct Case {
        double level;
        std::size_t tests;
        double cutoff;
    };
    const Case cases[] = {
        {0.05, 8, 0.01},   // q 0.04 for 0.005 and 0.01
        {0.07, 8, 0.04},   // q 0.064 takes in 0.03 and both 0.04
        {0.3, 8, 0.2},     // q 0.26667
        {1.0, 8, 1.0},     // everything
        {0.05, 12, -1.0},  // the smallest q is 0.06: nothing is significant
        {0.06, 12, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(bh_cutoff(kP, bh_qvalues(kP, c.tests), c.level), c.cutoff)
            << c.level << " " << c.tests;
    EXPECT_EQ(bh_cutoff({}, {}, 0.05), -1.0);
}

}  // namespace
