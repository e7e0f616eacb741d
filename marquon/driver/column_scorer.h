#pragma once
// The per-column loop: every column's statistic and its p-value against random tables.

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "alignment/multi_align.h"
#include "driver/run_settings.h"
#include "statistics/measures.h"
#include "statistics/pseudocounts.h"
#include "statistics/random.h"

// How a column is scored against its random tables, whatever sampler draws them.
struct TScoringSettings {
    TModel model = TModel::MutInfo;  // the statistic
    // "mutinfo" only: the observed and random tables compared in double precision from their
    // whole-number cells (MWholeMutInfo), the report keeping the statistic as the measure gives
    // it; false keeps the single-precision arithmetic of the program's own null.
    bool double_precision = false;
    unsigned stop_after = 0;  // h of the sequential rule (TSequentialStop); 0: every table drawn
};

// The scoring of a run: the calibrated null compares in double precision and stops by the
// sequential rule (--stop-after); the program's own null keeps single precision and draws
// every table.
TScoringSettings scoring_settings(const TRunSettings& settings);

// Scores the columns of one alignment under one scoring, drawing the random tables from the
// sampler it is given. Holds its measure, pseudocounts and workspace: one scorer per thread.
class TColumnScorer {
  public:
    // A scorer of the alignment's columns; the sampler must outlive it.
    TColumnScorer(const MultiAlign& align, const TScoringSettings& settings,
                  ITableSampler& sampler);

    // Scores column i (its table having more than one row and group): statistic, p-value and,
    // under "lambdam", supergroups stored in its record; EColumnError when it cannot be scored.
    void score(unsigned i);

  private:
    float statistic(const ColumnTable& table, std::vector<int>& supergroups) const;
    double random_statistic(unsigned rows, unsigned cols);

    const MultiAlign& align_;
    TScoringSettings settings_;
    bool whole_;  // the random tables measured by whole_mutinfo_
    ITableSampler& sampler_;
    MMutInfo mutinfo_;             // the measure of "mutinfo"
    MWholeMutInfo whole_mutinfo_;  // the same in double precision for whole-number tables
    MLambdaMax lambda_max_;        // the measure of the "lambdam" tree
    std::unique_ptr<IPseudocounts> pseudocounts_;
    std::vector<int> supergroups_;     // filled for the observed table under "lambdam"
    std::vector<int> no_supergroups_;  // stays empty: random tables record no supergroups
    std::vector<int> row_margins_, col_margins_;
    ColumnTable random_table_;
    std::vector<double> samples_;
};

// What became of one column in the loop.
struct TColumnOutcome {
    enum State { Skipped, Scored, Failed };
    State state = Skipped;  // Skipped: fewer than two rows or groups, or not scored here
    std::string error;      // message of the EColumnError that dropped a Failed column
};

// Called on the calling thread, in column order, once a column and all before it are done.
using TColumnDone = std::function<void(unsigned column, const TColumnOutcome& outcome)>;

// Scores the columns i of the alignment with mine[i] (every column when `mine` is empty)
// against random tables from the samplers, one TColumnScorer per sampler; with more than one
// sampler the scorers run in threads and take the columns in turn. An exception other than
// EColumnError passes to the caller once the threads have stopped.
std::vector<TColumnOutcome> score_columns(const MultiAlign& align, const TScoringSettings& settings,
                                          const std::vector<ITableSampler*>& samplers,
                                          const std::vector<bool>& mine, const TColumnDone& done);

// Scores every column of a run and reports each through `done` in column order, as
// score_columns does in this process; `shardable` tells that a column's tables do not depend on
// the columns scored before it, so that the columns may be shared out beyond this process.
using TScoreAll = std::function<void(const MultiAlign& align, const TScoringSettings& settings,
                                     const std::vector<ITableSampler*>& samplers, bool shardable,
                                     const TColumnDone& done)>;

// How the loop shows its progress: a dot per column (a line end at every tenth of the alignment
// reached exactly), one line rewritten in place (columns done of all, time spent, time left), or
// nothing.
enum class TProgressStyle { Dots, Line, None };

// What the loop prints per column, in column order: its progress on `progress`, the error of a
// dropped column on `warnings`; the scored columns' records are gathered in alignment order.
class TColumnReporter {
  public:
    // A reporter for the columns of the alignment; `what` names the null in the progress line.
    TColumnReporter(const MultiAlign& align, std::ostream& progress, std::ostream& warnings,
                    TProgressStyle style = TProgressStyle::Dots, std::string what = "");
    // Reports one column.
    void operator()(unsigned column, const TColumnOutcome& outcome);
    // Ends the progress display once every column is reported.
    void finish();
    // The scored columns so far.
    std::vector<AlnColInfo*>& scored() { return scored_; }

  private:
    void show_line(unsigned done);

    const MultiAlign& align_;
    std::ostream& progress_;
    std::ostream& warnings_;
    TProgressStyle style_;
    std::string what_;
    int next_mark_ = 10;
    std::chrono::steady_clock::time_point start_, shown_;
    unsigned done_ = 0;
    std::vector<AlnColInfo*> scored_;
};
