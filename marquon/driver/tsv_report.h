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
// The reference's own numbering: for each file position, the reference's bases (letters) up to
// and including it.
std::vector<unsigned> reference_numbering(const std::string& reference);
// A number as the reports print it (six significant digits, %g).
std::string number_text(double value);
// The number the text of number_text(value) stands for.
double printed_value(double value);
// Benjamini-Hochberg q-values of the columns' p_value_max, over the M = columns.size() tests
// made, in the order of the columns.
std::vector<double> column_qvalues(const std::vector<AlnColInfo*>& columns, double resolution);
// Column name of a group in the header: its name, tabs and line ends as spaces, "group_N" if empty.
std::string group_label(const MultiAlign& align, int group);
// Supergroups of a lambda-max column by name: "A+B | C" (empty when none are stored).
std::string supergroup_names(const AlnColInfo& column, const MultiAlign& align);
// Header line and one line per column (sorted by position): p-values as the other forms print
// them, their resolution bound, q-values of column_qvalues, the significance mark (cutoff >= p),
// the per-group fields, the supergroups under "lambdam", and the reference sequence's numbering
// and base when the alignment holds one.
void write_tsv(std::ostream& out, TModel model, const MultiAlign& align,
               const std::vector<AlnColInfo*>& columns, double cutoff, double resolution);
