#pragma once
// P-values against random tables and the alignment-wide binomial cut-off.

#include <cmath>
#include <vector>

#include "alignment/aln_col_info.h"

// Number of random tables scored for every column.
constexpr unsigned kRandomTables = 10000;

// Relative margin below the observed statistic within which a random score counts as a tie.
constexpr double kTieTolerance = 1e-5;

// Lowest random score that counts as at least as large as stat (within kTieTolerance).
inline double tie_threshold(double stat) { return stat - kTieTolerance * std::fabs(stat); }

// Stores stat, n as the column's number of tables, and its p-value against the n random-table
// samples: the share of samples at least as large (within kTieTolerance), or, when none is, the
// upper tail of the normal distribution fitted to the samples (which are then sorted in place).
void set_statistics(AlnColInfo& column, double stat, double* samples, unsigned n);

// The sequential rule of Besag and Clifford (J. Besag, P. Clifford, "Sequential Monte Carlo
// p-values", Biometrika 78 (1991) 301-304): a column's random tables are drawn until h of them
// score at least the statistic (by the tie rule of tie_threshold), or until kRandomTables are
// drawn. Stopped after k tables, the column gets p = h / k, which is valid (under the null,
// P(p <= a) <= a): a column without signal is settled after a few dozen tables, and only the
// columns that may be marked get them all.
class TSequentialStop {
  public:
    // The rule for the observed statistic stat with h tables to reach it; h = 0 never stops.
    TSequentialStop(double stat, unsigned h) : threshold_(tie_threshold(stat)), h_(h) {}
    // Counts one random score; true when it is the h-th to reach the statistic.
    bool stops_at(double score) { return !(score < threshold_) && ++reached_ == h_; }
    // True once h scores have reached the statistic.
    bool stopped() const { return h_ > 0 && reached_ >= h_; }
    // The number of scores that stop the draws.
    unsigned h() const { return h_; }

  private:
    double threshold_;
    unsigned h_;
    unsigned reached_ = 0;
};

// The h of the sequential rule when none is given (--stop-after).
constexpr unsigned kDefaultStopAfter = 10;

// Stores stat, n and the p-value of a column whose n random scores were drawn under `rule`:
// h / n when the rule stopped the draws before kRandomTables, otherwise as set_statistics.
void set_statistics(AlnColInfo& column, double stat, double* samples, unsigned n,
                    const TSequentialStop& rule);

// Chooses the p-value cut-off for an alignment of `length` columns from the scored columns
// (reordered by ascending p-value); -1 for an empty list. When k and probs are given (room for
// `length` entries each), the estimator's graph is appended to them from the front. When
// `least` is given it receives the smallest probability met (1 when no level was less likely
// than certain under chance, so that the marks are no evidence against it).
double binomial_estimator(std::vector<AlnColInfo*>& columns, unsigned length, int* k = nullptr,
                          double* probs = nullptr, double* least = nullptr);
