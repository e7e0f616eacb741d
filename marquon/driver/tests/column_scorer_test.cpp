// The column scorer: the scoring settings, not the sampler, decide the precision and when a
// column's random tables stop.
#include "driver/column_scorer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "statistics/hypergeometric.h"
#include "statistics/random.h"

namespace {

// Two groups of 20 sequences of two columns. Column 1: one c among 39 a, in group A. Every
// random table with these margins puts the c in one group or the other, and both score the same
// (equal groups), so every table reaches the statistic: p = 1 whether the draws stop or not.
// Column 2: all a in A, all c in B; a table as extreme has probability 2 / C(40, 20) = 1.4e-11,
// so none of 10000 comes and p falls below their resolution.
std::string two_column_alignment() {
    std::ostringstream text;
    text << "=A\n>a0\nca\n";
    for (int s = 1; s < 20; ++s) text << ">a" << s << "\naa\n";
    text << "=B\n";
    for (int s = 0; s < 20; ++s) text << ">b" << s << "\nac\n";
    return text.str();
}

TEST(ScoringSettings, TakenFromTheRunSettings) {
    // The calibrated null compares in double precision and stops by the sequential rule; the
    // program's own null draws every table in single precision, whatever --stop-after says.
    const struct {
        TNull null;
        TModel model;
        unsigned stop_after;
        bool double_precision;
        unsigned rule;
    } cases[] = {
        {TNull::Uniform, TModel::MutInfo, 10, false, 0},
        {TNull::Uniform, TModel::LambdaMax, 3, false, 0},
        {TNull::Hypergeometric, TModel::MutInfo, 10, true, 10},
        {TNull::Hypergeometric, TModel::LambdaMax, 0, true, 0},
        {TNull::Hypergeometric, TModel::MutInfo, 4294967295u, true, 4294967295u},
    };
    for (const auto& c : cases) {
        TRunSettings run;
        run.null = c.null;
        run.model = c.model;
        run.stop_after = c.stop_after;
        const TScoringSettings scoring = scoring_settings(run);
        EXPECT_EQ(scoring.model, c.model);
        EXPECT_EQ(scoring.double_precision, c.double_precision) << c.stop_after;
        EXPECT_EQ(scoring.stop_after, c.rule) << c.stop_after;
    }
    EXPECT_EQ(TRunSettings().stop_after, 10u);  // --stop-after's default, as the manual says
}

TEST(ColumnScorer, SettingsDecideWhenTheDrawsStop) {
    std::istringstream text(two_column_alignment());
    std::ostringstream warnings;
    const MultiAlign align(text, "two.aln", warnings);
    ASSERT_EQ(align.length(), 2u);
    const struct {
        bool hypergeometric;  // else the uniform null
        bool double_precision;
        unsigned stop_after;
        unsigned tables;  // drawn for column 1
    } cases[] = {
        {false, false, 0, 10000}, {false, false, 3, 3},    {false, true, 1, 1},
        {true, true, 0, 10000},   {true, true, 10, 10},    {true, false, 3, 3},
        {true, false, 0, 10000},  {false, true, 0, 10000},
    };
    for (const TModel model : {TModel::MutInfo, TModel::LambdaMax})
        for (const auto& c : cases) {
            const std::string label = std::string(c.hypergeometric ? "hypergeometric" : "uniform") +
                                      (c.double_precision ? " double " : " single ") +
                                      std::to_string(c.stop_after) +
                                      (model == TModel::MutInfo ? " mutinfo" : " lambdam");
            TUniformSampler uniform;
            THypergeometricSampler hyper(7);
            ITableSampler& sampler =
                c.hypergeometric ? static_cast<ITableSampler&>(hyper) : uniform;
            TScoringSettings settings;
            settings.model = model;
            settings.double_precision = c.double_precision;
            settings.stop_after = c.stop_after;
            TColumnScorer scorer(align, settings, sampler);
            scorer.score(0);
            scorer.score(1);
            EXPECT_EQ(align.column(0)->tables(), c.tables) << label;
            EXPECT_EQ(align.column(0)->p_value(), 1.0) << label;
            EXPECT_EQ(align.column(1)->tables(), 10000u) << label;
            EXPECT_LT(align.column(1)->p_value(), 1e-4) << label;
            EXPECT_GT(align.column(1)->statistic(), align.column(0)->statistic()) << label;
        }
}

}  // namespace
