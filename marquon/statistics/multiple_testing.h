#pragma once
// False discovery rate over many columns: Benjamini-Hochberg adjusted p-values and cut-off.

#include <cstddef>
#include <vector>

// Benjamini-Hochberg q-values of p, in the order of p, over p.size() tests: monotone in p and
// capped at 1.
std::vector<double> bh_qvalues(const std::vector<double>& p);
// The same over `tests` tests (at least p.size()); the tests not in p count as p-values of 1.
std::vector<double> bh_qvalues(const std::vector<double>& p, std::size_t tests);
// Largest p-value whose q-value (q[i] belongs to p[i], e.g. the q-values as a report prints
// them) is at most `level`, or -1 when none is: a column is significant when this cut-off is
// greater than or equal to its p-value.
double bh_cutoff(const std::vector<double>& p, const std::vector<double>& q, double level);
