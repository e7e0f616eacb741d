#pragma once
// The genotyping panel of a run: its candidate positions from the scored columns, its table and
// the message that names the pairs of groups it cannot tell apart.

#include <ostream>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/multi_align.h"
#include "driver/run_settings.h"
#include "statistics/panel.h"

// The candidates among the scored columns (q[i] the q-value of columns[i]): the marked ones
// (cutoff >= p) or all, each group typed by typed_base at the share `purity`.
std::vector<TPanelCandidate> panel_candidates(const MultiAlign& align,
                                              const std::vector<AlnColInfo*>& columns,
                                              const std::vector<double>& q, double cutoff,
                                              TPanelFrom from, double purity);
// The panel as a tab-separated table: a header line, then per position its rank, 1-based
// position, reference numbering and base (when the alignment holds a reference), pairs newly
// separated, pairs separated so far and their share of all pairs, and each group's base ("N"
// where it has none at the share asked).
void write_panel(std::ostream& out, const MultiAlign& align,
                 const std::vector<TPanelCandidate>& candidates, const TPanel& panel);
// The closing lines for standard error: the panel's size and reach, and the pairs no candidate
// separates (at most ten named, then their count), each line starting with a line feed.
std::string panel_message(const MultiAlign& align, const TPanel& panel, TPanelFrom from);
