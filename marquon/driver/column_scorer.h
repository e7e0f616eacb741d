#pragma once
// The per-column loop: every column's statistic and its p-value against random tables.

#include <memory>
#include <ostream>
#include <vector>

#include "alignment/multi_align.h"
#include "driver/run_settings.h"
#include "statistics/measures.h"
#include "statistics/pseudocounts.h"
#include "statistics/random.h"

// Scores the columns of one alignment under one model, drawing the random tables from the
// sampler it is given. Holds its measure, pseudocounts and workspace: one scorer per thread.
class TColumnScorer {
  public:
    // A scorer of the alignment's columns; the sampler must outlive it.
    TColumnScorer(const MultiAlign& align, TModel model, ITableSampler& sampler);

    // Scores every column in order, with a dot per column (and a line end at every tenth of
    // the alignment reached exactly) on `progress`. Columns with more than one row and group
    // are scored and enter `scored` in alignment order; a column whose computation fails is
    // reported on `warnings` and left out.
    void run(std::vector<AlnColInfo*>& scored, std::ostream& progress, std::ostream& warnings);
    // Scores column i (its table having more than one row and group): statistic, p-value and,
    // under "lambdam", supergroups stored in its record; EColumnError when it cannot be scored.
    void score(unsigned i);

  private:
    float statistic(const ColumnTable& table, std::vector<int>& supergroups) const;

    const MultiAlign& align_;
    TModel model_;
    ITableSampler& sampler_;
    MMutInfo mutinfo_;       // the measure of "mutinfo"
    MLambdaMax lambda_max_;  // the measure of the "lambdam" tree
    std::unique_ptr<IPseudocounts> pseudocounts_;
    std::vector<int> supergroups_;     // filled for the observed table under "lambdam"
    std::vector<int> no_supergroups_;  // stays empty: random tables record no supergroups
    std::vector<int> row_margins_, col_margins_;
    ColumnTable random_table_;
    std::vector<double> samples_;
};
