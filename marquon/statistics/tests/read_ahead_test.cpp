#include "statistics/read_ahead.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/fatal_message.h"

namespace {

// A request as the column loop makes it: which column, and how many tables with which margins.
struct Request {
    unsigned column;
    std::vector<int> rows, cols;
    unsigned tables;
};

// Runs the requests through the read-ahead sampler and through a plain sampler from the same
// state, and checks every table and the stream's state at the end.
void expect_same_tables(const std::vector<TPlannedColumn>& plan, unsigned per_column,
                        const std::vector<Request>& requests, bool expect_all_ahead) {
    TUniformSampler source, plain;
    for (int i = 0; i < 77; ++i) {  // both streams somewhere in the middle, not at the start
        source.random().next();
        plain.random().next();
    }
    std::vector<float> got, expect;
    {
        TReadAheadSampler ahead(source, plan, per_column);
        for (std::size_t q = 0; q < requests.size(); ++q) {
            const Request& r = requests[q];
            const auto rows = static_cast<unsigned>(r.rows.size());
            const auto cols = static_cast<unsigned>(r.cols.size());
            ahead.start_column(r.column);
            plain.start_column(r.column);
            for (unsigned t = 0; t < r.tables; ++t) {
                ahead.fill(rows, cols, r.rows.data(), r.cols.data(), got);
                plain.fill(rows, cols, r.rows.data(), r.cols.data(), expect);
                ASSERT_EQ(std::vector<float>(got.begin(), got.begin() + rows * cols),
                          std::vector<float>(expect.begin(), expect.begin() + rows * cols))
                    << "request " << q << ", table " << t;
            }
        }
        if (expect_all_ahead) {
            EXPECT_EQ(ahead.tables_on_demand(), 0u);
        }
    }
    EXPECT_EQ(source.random().state(), plain.random().state());
    EXPECT_EQ(source.random().next(), plain.random().next());
}

const std::vector<TPlannedColumn> kPlan = {
    {2, {475, 9, 8, 8}, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
    {3, {180, 120, 100, 60, 40}, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
    {7, {3, 0, 2, 5}, {4, 0, 6}},
    {8, {1, 1}, {1, 1}},
    {11, {30, 20}, {10, 10, 10, 10, 10}},
};

TEST(ReadAhead, PlannedTablesEqualThePlainStream) {
    // 5 columns of 700 tables: more than the ring holds, so it wraps around.
    std::vector<Request> requests;
    for (const TPlannedColumn& p : kPlan)
        requests.push_back({p.column, p.row_margins, p.col_margins, 700});
    expect_same_tables(kPlan, 700, requests, true);
}

TEST(ReadAhead, RequestsOffThePlanAreRedrawnFromTheRightState) {
    std::vector<Request> requests = {
        {2, kPlan[0].row_margins, kPlan[0].col_margins, 120},  // given up after 120 of 300
        {3, kPlan[1].row_margins, kPlan[1].col_margins, 300},
        {5, {6, 4}, {5, 5}, 40},      // a column not in the plan
        {7, {3, 2, 5}, {4, 6}, 300},  // other margins than planned
        // column 8 skipped altogether
        {11, kPlan[4].row_margins, kPlan[4].col_margins, 310},  // more tables than planned
        {12, {2, 2}, {2, 2}, 5},                                // after the end of the plan
    };
    expect_same_tables(kPlan, 300, requests, false);
}

TEST(ReadAhead, AFailingDrawFailsInTheCallersThread) {
    // Margins of unequal totals cannot be drawn: the error reaches the caller, as with the
    // plain sampler, after the tables before it were handed out.
    const std::vector<TPlannedColumn> plan = {{0, {2, 2}, {2, 2}}, {1, {2, 3}, {1, 1}}};
    TUniformSampler source;
    TReadAheadSampler ahead(source, plan, 50);
    std::vector<float> cells;
    ahead.start_column(0);
    for (int t = 0; t < 50; ++t)
        ahead.fill(2, 2, plan[0].row_margins.data(), plan[0].col_margins.data(), cells);
    ahead.start_column(1);
    EXPECT_EQ(fatal_message([&] {
                  ahead.fill(2, 2, plan[1].row_margins.data(), plan[1].col_margins.data(), cells);
              }),
              "\nError RandMatrix(): margins of unequal totals!");
    EXPECT_EQ(ahead.tables_ahead(), 50u);
}

}  // namespace
