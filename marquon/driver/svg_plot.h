#pragma once
// A small SVG picture of -log10(p) along the alignment, the cut-off drawn as a line.

#include <ostream>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/multi_align.h"

// What the plot is of: the input's name and method, for the title.
struct TPlotTitle {
    std::string input_name;  // as given on the command line
    std::string method;      // "Mutual Information" or "Lambda Tree Max"
};

// Step between axis ticks (1, 2 or 5 times a power of ten) for about `ticks` ticks over `span`.
double tick_step(double span, int ticks);
// The SVG document: one point per scored column at -log10 of its p-value (p-values below the
// resolution drawn at the bound as upward triangles), significant ones (cutoff >= p) in red,
// the cut-off as a dashed line, axes with ticks and labels, a title and a legend.
void write_svg_plot(std::ostream& out, const TPlotTitle& title, const MultiAlign& align,
                    const std::vector<AlnColInfo*>& columns, double cutoff, double resolution);
