#pragma once
// An SVG picture of -log10(p) along the alignment, the cut-off drawn as a line.

#include <ostream>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/multi_align.h"

// What the plot is of, for its title and subtitle.
struct TPlotTitle {
    std::string input_name;  // the input file's base name
    std::string method;      // "Mutual Information" or "Lambda Tree Max"
    std::string null;        // "uniform null" or "hypergeometric null"
    bool bh = false;         // the cut-off is Benjamini-Hochberg's, else the binomial estimator's
    double bh_level = 0.05;  // its level
};

// Step between axis ticks (1, 2 or 5 times a power of ten) for about `ticks` ticks over `span`.
double tick_step(double span, int ticks);
// The SVG document: scored columns at -log10 of their p-values (those below the resolution
// drawn at the bound as upward triangles), significant ones (cutoff >= p) in a colour apart from
// the others in grey scale too, half transparent; with more columns than pixels, only the
// highest point of each pixel column and kind. The cut-off (when one is in [0, 1]) is a dashed
// line labelled in the right margin with its rule and level; axes, title, subtitle and legend.
void write_svg_plot(std::ostream& out, const TPlotTitle& title, const MultiAlign& align,
                    const std::vector<AlnColInfo*>& columns, double cutoff, double resolution);
