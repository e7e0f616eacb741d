#pragma once
// P-values against random tables and the alignment-wide binomial cut-off.

#include <vector>

#include "alignment/aln_col_info.h"

// Number of random tables scored for every column.
constexpr unsigned kRandomTables = 10000;

// Relative margin below the observed statistic within which a random score counts as a tie.
constexpr double kTieTolerance = 1e-5;

// Stores stat and its p-value against the n random-table samples in the column: the share of
// samples at least as large (within kTieTolerance), or, when none is, the upper tail of the
// normal distribution fitted to the samples (which are then sorted in place).
void set_statistics(AlnColInfo& column, double stat, double* samples, unsigned n);

// Chooses the p-value cut-off for an alignment of `length` columns from the scored columns
// (reordered by ascending p-value); -1 for an empty list. When k and probs are given (room for
// `length` entries each), the estimator's graph is appended to them from the front. When
// `least` is given it receives the smallest probability met (1 when no level was less likely
// than certain under chance, so that the marks are no evidence against it).
double binomial_estimator(std::vector<AlnColInfo*>& columns, unsigned length, int* k = nullptr,
                          double* probs = nullptr, double* least = nullptr);
