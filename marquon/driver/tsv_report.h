#pragma once
// The tab-separated report: a header line naming every field, then one line per scored column,
// for R's read.delim, pandas.read_csv(sep="\t") and spreadsheets.

#include <ostream>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/multi_align.h"
#include "driver/run_settings.h"

// Smallest p-value that `tables` random tables can show: 1/tables.
double p_resolution(unsigned tables);
// The p-value, or the resolution when the p-value lies below it (an upper bound then).
double p_value_max(double p, double resolution);
// The p-value as printed: "%g", or "<1e-04" (the resolution) when it lies below the resolution.
std::string p_value_text(double p, double resolution);
// Column name of a group in the header: its name, tabs and line ends as spaces, "group_N" if empty.
std::string group_label(const MultiAlign& align, int group);
// Supergroups of a lambda-max column by name: "A+B | C" (empty when none are stored).
std::string supergroup_names(const AlnColInfo& column, const MultiAlign& align);
// Header line and one line per column (sorted by position); q-values are Benjamini-Hochberg over
// the columns' p-values at their resolution bound; a column is significant when cutoff >= p.
void write_tsv(std::ostream& out, TModel model, const MultiAlign& align,
               const std::vector<AlnColInfo*>& columns, double cutoff, double resolution);
