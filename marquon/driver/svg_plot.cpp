#include "driver/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/reports.h"
#include "driver/tsv_report.h"

namespace {

// Drawing size and the plot area inside it, in SVG user units (pixels).
constexpr double kWidth = 960, kHeight = 500;
constexpr double kLeft = 78, kRight = 24, kTop = 60, kBottom = 86;
constexpr double kAreaW = kWidth - kLeft - kRight, kAreaH = kHeight - kTop - kBottom;

const char* const kPlain = "#6b7b8c";        // columns that are not significant
const char* const kSignificant = "#d62728";  // significant columns
const char* const kCutoff = "#1f5fa8";       // the cut-off line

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
    // x: the alignment's positions after trimming (1-based, as in the reports).
    double first = 1, last = 1;
    if (align.length() > 0) {
        first = align.column(0)->position() + 1;
        last = align.column(align.length() - 1)->position() + 1;
    }
    if (last <= first) last = first + 1;
    // y: -log10(p), p taken at its resolution bound; the axis ends at a whole number.
    double top = 1.0;
    for (const AlnColInfo* column : columns)
        top = std::max(top, -std::log10(p_value_max(column->p_value(), resolution)));
    const bool has_cutoff = cutoff > 0.0 && cutoff <= 1.0;
    if (has_cutoff) top = std::max(top, -std::log10(p_value_max(cutoff, resolution)));
    top = std::ceil(top - 0.01);     // a value a hair above a whole number needs no more room
    const double y_max = top * 1.1;  // headroom above the top tick for points and the cut-off label
    const auto x_of = [&](double position) {
        return kLeft + (position - first) / (last - first) * kAreaW;
    };
    const auto y_of = [&](double value) {
        return kTop + kAreaH - std::min(value, y_max) / y_max * kAreaH;
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << num(kWidth)
        << "\" height=\"" << num(kHeight) << "\" viewBox=\"0 0 " << num(kWidth) << " "
        << num(kHeight) << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::size_t significant = 0;
    for (const AlnColInfo* column : columns)
        if (cutoff >= column->p_value()) ++significant;
    out << "<text x=\"" << num(kWidth / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" "
        << "font-weight=\"bold\">" << xml_escape(title.input_name) << ": " << align.group_count()
        << " groups, " << xml_escape(title.method) << "</text>\n"
        << "<text x=\"" << num(kWidth / 2) << "\" y=\"44\" text-anchor=\"middle\" fill=\"#444\">"
        << columns.size() << " scored columns of " << align.length() << ", " << significant
        << " significant</text>\n";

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
        << "\" text-anchor=\"middle\">Alignment position</text>\n"
        << "<text transform=\"translate(22 " << num(kTop + kAreaH / 2)
        << ") rotate(-90)\" text-anchor=\"middle\">&#8722;log10(p-value)</text>\n";

    // The cut-off: columns with p at or below it are significant.
    if (has_cutoff) {
        const double y = y_of(-std::log10(p_value_max(cutoff, resolution)));
        out << "<line x1=\"" << num(kLeft) << "\" y1=\"" << num(y) << "\" x2=\""
            << num(kLeft + kAreaW) << "\" y2=\"" << num(y) << "\" stroke=\"" << kCutoff
            << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n"
            << "<text x=\"" << num(kLeft + kAreaW - 4) << "\" y=\"" << num(y - 6)
            << "\" text-anchor=\"end\" fill=\"" << kCutoff << "\">cut-off p "
            << (cutoff < resolution ? "" : "= ") << xml_escape(p_value_text(cutoff, resolution))
            << "</text>\n";
    }

    // One point per scored column; significant ones drawn last, on top.
    for (int pass = 0; pass < 2; ++pass) {
        out << "<g>\n";
        for (const AlnColInfo* column : columns) {
            const bool sign = cutoff >= column->p_value();
            if (sign != (pass == 1)) continue;
            const double x = x_of(column->position() + 1);
            const double y = y_of(-std::log10(p_value_max(column->p_value(), resolution)));
            const char* fill = sign ? kSignificant : kPlain;
            if (column->p_value() < resolution)
                triangle(out, x, y, fill);
            else
                dot(out, x, y, sign ? 4 : 3, fill);
        }
        out << "</g>\n";
    }
    if (columns.empty())
        out << "<text x=\"" << num(kLeft + kAreaW / 2) << "\" y=\"" << num(kTop + kAreaH / 2)
            << "\" text-anchor=\"middle\" fill=\"#888\">no scored columns</text>\n";

    // Legend, centred below the axis label.
    const double lx = kLeft + kAreaW / 2 - 235, ly = kHeight - 12;
    dot(out, lx, ly - 4, 4, kSignificant);
    out << "<text x=\"" << num(lx + 8) << "\" y=\"" << num(ly) << "\">significant</text>\n";
    dot(out, lx + 100, ly - 4, 3, kPlain);
    out << "<text x=\"" << num(lx + 108) << "\" y=\"" << num(ly) << "\">not significant</text>\n";
    triangle(out, lx + 240, ly - 4, kPlain);
    out << "<text x=\"" << num(lx + 248) << "\" y=\"" << num(ly) << "\">p &lt; "
        << tick_label(resolution) << " (drawn at the bound)</text>\n";
    out << "</svg>\n";
}
