#include "driver/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "driver/tsv_report.h"

namespace {

// Drawing size and the plot area inside it, in SVG user units (pixels); labels of the cut-off
// go in the right margin, so that no point hides them.
constexpr double kWidth = 960, kHeight = 520;
constexpr double kLeft = 78, kRight = 128, kTop = 66, kBottom = 92;
constexpr double kAreaW = kWidth - kLeft - kRight, kAreaH = kHeight - kTop - kBottom;

// Colours (Okabe-Ito): apart for colour-blind readers and in grey scale (relative luminance
// about 0.45 for the light grey, 0.22 for the vermilion, 0.15 for the blue).
const char* const kPlain = "#b4b4b4";        // columns that are not significant
const char* const kSignificant = "#d55e00";  // significant columns
const char* const kCutoff = "#0072b2";       // the cut-off line and its label
const char* const kPlainOpacity = "0.6";
const char* const kSignificantOpacity = "0.8";

// A coordinate or value with at most two decimals, without trailing zeros.
std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// A tick label: integers plainly, other values with %g.
std::string tick_label(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// An upward triangle centred at (x, y): the true value lies higher.
void triangle(std::ostream& out, double x, double y, const char* fill) {
    out << "<path d=\"M" << num(x) << " " << num(y - 5) << "L" << num(x + 4.5) << " "
        << num(y + 3.5) << "L" << num(x - 4.5) << " " << num(y + 3.5) << "Z\" fill=\"" << fill
        << "\"/>\n";
}

void dot(std::ostream& out, double x, double y, double r, const char* fill) {
    out << "<circle cx=\"" << num(x) << "\" cy=\"" << num(y) << "\" r=\"" << num(r) << "\" fill=\""
        << fill << "\"/>\n";
}

// One mark to draw: where, and whether its p-value lies below the resolution.
struct TMark {
    double x, y;
    bool bound;
};

}  // namespace

double tick_step(double span, int ticks) {
    if (!(span > 0.0) || ticks < 1) return 1.0;
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= raw) return factor * power;
    return 10.0 * power;
}

void write_svg_plot(std::ostream& out, const TPlotTitle& title, const MultiAlign& align,
                    const std::vector<AlnColInfo*>& columns, double cutoff, double resolution) {
    // x: the alignment's positions after trimming (1-based, as in the reports), or with a
    // reference its own numbering as the tab-separated report gives it (a column where the
    // reference has a gap, or lies past its end, half way after the reference's base before it).
    const std::string& reference = align.reference_residues();
    const std::vector<unsigned> numbering = reference_numbering(reference);
    const auto position_of = [&](const AlnColInfo& column) -> double {
        const std::size_t p = static_cast<std::size_t>(column.position());
        if (!align.has_reference()) return static_cast<double>(p) + 1;
        const unsigned before =
            numbering.empty() ? 0 : numbering[std::min(p, numbering.size() - 1)];
        const bool base = p < reference.size() && reference[p] != '-';
        return base ? before : before + 0.5;
    };
    double first = 1, last = 1;
    if (align.length() > 0) {
        first = position_of(*align.column(0));
        last = position_of(*align.column(align.length() - 1));
    }
    if (last <= first) last = first + 1;
    // y: -log10(p), p taken at its resolution bound; the axis ends at a whole number.
    const auto height_of = [resolution](double p) {
        return -std::log10(p_value_max(p, resolution));
    };
    double top = 1.0;
    for (const AlnColInfo* column : columns) top = std::max(top, height_of(column->p_value()));
    const bool has_cutoff = cutoff >= 0.0 && cutoff <= 1.0;
    if (has_cutoff) top = std::max(top, height_of(cutoff));
    top = std::ceil(top - 0.01);     // a value a hair above a whole number needs no more room
    const double y_max = top * 1.1;  // headroom above the top tick for the highest points
    const auto x_of = [&](double position) {
        return kLeft + (position - first) / (last - first) * kAreaW;
    };
    const auto y_of = [&](double value) {
        return kTop + kAreaH - std::min(value, y_max) / y_max * kAreaH;
    };
    std::size_t significant = 0;
    for (const AlnColInfo* column : columns)
        if (cutoff >= column->p_value()) ++significant;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << num(kWidth)
        << "\" height=\"" << num(kHeight) << "\" viewBox=\"0 0 " << num(kWidth) << " "
        << num(kHeight) << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

    // Title: the input; subtitle: the measure, the null, the cut-off rule and level, M, marks.
    const std::string rule = title.bh
                                 ? "Benjamini-Hochberg q &#8804; " + number_text(title.bh_level)
                                 : std::string("binomial estimator");
    out << "<text x=\"" << num(kWidth / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" "
        << "font-weight=\"bold\">" << xml_text(title.input_name) << ": " << align.group_count()
        << " groups</text>\n"
        << "<text x=\"" << num(kWidth / 2) << "\" y=\"44\" text-anchor=\"middle\" fill=\"#333\">"
        << xml_text(title.method) << ", " << xml_text(title.null) << "; cut-off: " << rule
        << "; M = " << columns.size() << " scored columns of " << align.length() << ", "
        << significant << " marked</text>\n";

    // Grid, ticks and tick labels.
    out << "<g stroke=\"#e3e3e3\" stroke-width=\"1\">\n";
    const double y_step = tick_step(top, 6) < 1.0 ? 1.0 : tick_step(top, 6);
    for (double v = y_step; v <= top + 1e-9; v += y_step)
        out << "<line x1=\"" << num(kLeft) << "\" y1=\"" << num(y_of(v)) << "\" x2=\""
            << num(kLeft + kAreaW) << "\" y2=\"" << num(y_of(v)) << "\"/>\n";
    out << "</g>\n<g font-size=\"12\" fill=\"#222\">\n";
    for (double v = 0; v <= top + 1e-9; v += y_step)
        out << "<text x=\"" << num(kLeft - 8) << "\" y=\"" << num(y_of(v) + 4)
            << "\" text-anchor=\"end\">" << tick_label(v) << "</text>\n";
    const double x_step = std::max(1.0, tick_step(last - first, 10));
    for (double p = std::ceil(first / x_step) * x_step; p <= last + 1e-9; p += x_step)
        out << "<line x1=\"" << num(x_of(p)) << "\" y1=\"" << num(kTop + kAreaH) << "\" x2=\""
            << num(x_of(p)) << "\" y2=\"" << num(kTop + kAreaH + 5) << "\" stroke=\"#222\"/>\n"
            << "<text x=\"" << num(x_of(p)) << "\" y=\"" << num(kTop + kAreaH + 20)
            << "\" text-anchor=\"middle\">" << tick_label(p) << "</text>\n";
    out << "</g>\n";

    // Axes and their labels.
    out << "<path d=\"M" << num(kLeft) << " " << num(kTop) << "V" << num(kTop + kAreaH) << "H"
        << num(kLeft + kAreaW) << "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.2\"/>\n"
        << "<text x=\"" << num(kLeft + kAreaW / 2) << "\" y=\"" << num(kTop + kAreaH + 42)
        << "\" text-anchor=\"middle\">"
        << (align.has_reference() ? "Reference position (its bases, gaps skipped)"
                                  : "Alignment position")
        << "</text>\n"
        << "<text transform=\"translate(22 " << num(kTop + kAreaH / 2)
        << ") rotate(-90)\" text-anchor=\"middle\">&#8722;log10(p-value)</text>\n";

    // The points: every column, or with more columns than pixels the highest of each pixel
    // column and kind; significant ones drawn last, on top.
    const bool by_pixel = columns.size() > static_cast<std::size_t>(kAreaW);
    for (int pass = 0; pass < 2; ++pass) {
        const bool sign_pass = pass == 1;
        std::vector<TMark> marks;
        std::vector<int> at_pixel(by_pixel ? static_cast<std::size_t>(kAreaW) + 1 : 0, -1);
        for (const AlnColInfo* column : columns) {
            if ((cutoff >= column->p_value()) != sign_pass) continue;
            const TMark mark{x_of(position_of(*column)), y_of(height_of(column->p_value())),
                             column->p_value() < resolution};
            if (!by_pixel) {
                marks.push_back(mark);
                continue;
            }
            const auto pixel = static_cast<std::size_t>(std::max(0.0, mark.x - kLeft));
            int& slot = at_pixel[std::min(pixel, at_pixel.size() - 1)];
            if (slot < 0) {
                slot = static_cast<int>(marks.size());
                marks.push_back(mark);
            } else if (mark.y < marks[static_cast<std::size_t>(slot)].y) {
                marks[static_cast<std::size_t>(slot)] = mark;
            }
        }
        out << "<g fill-opacity=\"" << (sign_pass ? kSignificantOpacity : kPlainOpacity) << "\">\n";
        const char* fill = sign_pass ? kSignificant : kPlain;
        for (const TMark& mark : marks) {
            if (mark.bound)
                triangle(out, mark.x, mark.y, fill);
            else
                dot(out, mark.x, mark.y, by_pixel ? 2 : sign_pass ? 4 : 3, fill);
        }
        out << "</g>\n";
    }
    if (columns.empty())
        out << "<text x=\"" << num(kLeft + kAreaW / 2) << "\" y=\"" << num(kTop + kAreaH / 2)
            << "\" text-anchor=\"middle\" fill=\"#888\">no scored columns</text>\n";

    // The cut-off: columns with p at or below it are significant; its label in the right margin.
    if (has_cutoff) {
        const double y = y_of(height_of(cutoff));
        const std::string p_text = cutoff < resolution ? "p &lt; " + number_text(resolution)
                                                       : "p &#8804; " + number_text(cutoff);
        out << "<g id=\"cutoff\" fill=\"" << kCutoff << "\">\n"
            << "<line x1=\"" << num(kLeft) << "\" y1=\"" << num(y) << "\" x2=\""
            << num(kLeft + kAreaW) << "\" y2=\"" << num(y) << "\" stroke=\"" << kCutoff
            << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n"
            << "<text x=\"" << num(kLeft + kAreaW + 6) << "\" y=\"" << num(y - 16)
            << "\" font-size=\"12\">cut-off</text>\n"
            << "<text x=\"" << num(kLeft + kAreaW + 6) << "\" y=\"" << num(y - 3)
            << "\" font-size=\"12\">" << p_text << "</text>\n"
            << "<text x=\"" << num(kLeft + kAreaW + 6) << "\" y=\"" << num(y + 12)
            << "\" font-size=\"10\">"
            << (title.bh ? "BH, q &#8804; " + number_text(title.bh_level) : "binomial estimator")
            << "</text>\n</g>\n";
    }

    // Legend, centred below the axis label.
    const double lx = kLeft + kAreaW / 2 - 300, ly = kHeight - 12;
    dot(out, lx, ly - 4, 4, kSignificant);
    out << "<text x=\"" << num(lx + 8) << "\" y=\"" << num(ly) << "\">significant</text>\n";
    dot(out, lx + 100, ly - 4, 3, kPlain);
    out << "<text x=\"" << num(lx + 108) << "\" y=\"" << num(ly) << "\">not significant</text>\n";
    triangle(out, lx + 240, ly - 4, kPlain);
    out << "<text x=\"" << num(lx + 248) << "\" y=\"" << num(ly) << "\">p &lt; "
        << tick_label(resolution) << " (drawn at the bound)</text>\n";
    out << "<line x1=\"" << num(lx + 470) << "\" y1=\"" << num(ly - 4) << "\" x2=\""
        << num(lx + 496) << "\" y2=\"" << num(ly - 4) << "\" stroke=\"" << kCutoff
        << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n"
        << "<text x=\"" << num(lx + 502) << "\" y=\"" << num(ly) << "\">"
        << (has_cutoff ? "cut-off" : "no cut-off: none marked") << "</text>\n";
    if (by_pixel)
        out << "<text x=\"" << num(kLeft + kAreaW) << "\" y=\"" << num(kTop - 6)
            << "\" text-anchor=\"end\" font-size=\"11\" fill=\"#555\">highest point per pixel "
               "column shown</text>\n";
    out << "</svg>\n";
}
