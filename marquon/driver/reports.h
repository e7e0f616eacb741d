#pragma once
// The report forms and the binomial-estimator graph file.

#include <ostream>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/multi_align.h"
#include "driver/run_settings.h"

// Method heading of the table and detailed forms ("Method: Mutual Information", ...).
void method_heading(std::ostream& out, TModel model);
// One line of the table form: position, significance mark, statistic, p-value.
void table_line(std::ostream& out, const AlnColInfo& column, bool significant);
// The XML element of one column, with its supergroups when more than two groups are present.
void column_info(std::ostream& out, const AlnColInfo& column, const MultiAlign& align,
                 bool significant);
// The detailed block of one column to out; its merged count matrix goes to `matrices`.
void detailed_block(std::ostream& out, std::ostream& matrices, const AlnColInfo& column,
                    const MultiAlign& align);
// The whole report of the scored columns (sorted by position) in the given form to out; the
// detailed form's count matrices go to `matrices` (the program gives standard output). A
// warning about the marks (empty: none) is carried by the XML form as the alignment's
// `warning` attribute.
void write_report(std::ostream& out, std::ostream& matrices, TReportForm form, TModel model,
                  const std::string& input_name, const MultiAlign& align,
                  const std::vector<AlnColInfo*>& columns, double cutoff,
                  const std::string& warning = std::string());
// Writes the estimator's graph (entries up to the first K of 0, at most length) to out;
// EFatalError when an array is missing.
void binomest_dump(std::ostream& out, unsigned length, const int* k, const double* probs);
