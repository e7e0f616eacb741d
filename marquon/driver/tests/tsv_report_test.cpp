// The tab-separated report and the plot's axis steps, on a hand-made alignment with hand-set
// results.
#include "driver/tsv_report.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "driver/svg_plot.h"
#include "scratch_dir.h"

namespace {

// Three groups of two sequences (the columns are described in TsvReport.LambdaMaxTable).
const char* const kAlignment =
    "=One\n>s1\naaat\n>s2\naagt\n"
    "=Two\n>s3\ncagc\n>s4\ncaac\n"
    "=Three\n>s5\ngcy\n>s6\ngcy\n";

std::string aln_file(const std::string& name, const std::string& text) {
    const std::string path = scratch_dir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(TsvReport, PValueBoundAndPrintedNumbers) {
    const double r = p_resolution(10000);
    EXPECT_EQ(r, 1e-4);
    EXPECT_EQ(p_value_max(3e-7, r), 1e-4);
    EXPECT_EQ(p_value_max(1e-4, r), 1e-4);  // exactly one random table as large
    EXPECT_EQ(p_value_max(0.25, r), 0.25);
    // Six significant digits, as the other report forms print doubles.
    EXPECT_EQ(number_text(0.0), "0");
    EXPECT_EQ(number_text(3e-5), "3e-05");
    EXPECT_EQ(number_text(0.0266666666), "0.0266667");
    EXPECT_EQ(printed_value(0.0500000001), 0.05);
    EXPECT_EQ(printed_value(0.05000004), 0.05);
    EXPECT_EQ(printed_value(0.0500006), 0.0500006);
}

TEST(TsvReport, LambdaMaxTable) {
    const MultiAlign align(aln_file("tsv.aln", kAlignment));
    ASSERT_EQ(align.length(), 4u);
    // Column 1: a a | c c | g g, each group fixed and private. Column 2: a a | a a | c c, the a
    // shared by One and Two. Column 3: a g | g a | y y, nothing fixed (R, R, Y). Column 4:
    // t t | c c | nothing (Three has ended).
    const double p[] = {0.0, 0.02, 0.5, 3e-5};
    const double stat[] = {1.5, 0.5, 0.1, 0.9};
    const unsigned tables[] = {10000, 10000, 20, 10000};
    const std::vector<std::vector<int>> supergroups = {{0, 1, 2}, {0, 0, 1}, {}, {0, 1, -1}};
    std::vector<AlnColInfo*> columns;
    for (unsigned i = 0; i < 4; ++i) {
        AlnColInfo* column = align.column(i);
        column->set_p_value(p[i]);
        column->set_statistic(stat[i]);
        column->set_tables(tables[i]);
        column->set_supergroups(supergroups[i]);
        columns.push_back(column);
    }
    std::ostringstream out;
    write_tsv(out, TModel::LambdaMax, align, columns, 0.02, 1e-4);
    // q-values, Benjamini-Hochberg over the p-values at their bound, 1e-4 1e-4 0.02 0.5 (m = 4):
    // 0.5*4/4 = 0.5; 0.02*4/3 = 0.0266667; 1e-4*4/2 = 2e-4; min(1e-4*4/1, 2e-4) = 2e-4.
    EXPECT_EQ(
        out.str(),
        "position\tstatistic\tp_value\tp_value_max\tq_value\tsignificant\tsequences"
        "\ttables\tOne_counts\tOne_consensus\tOne_class\tTwo_counts\tTwo_consensus\tTwo_class"
        "\tThree_counts\tThree_consensus\tThree_class\tsupergroups\n"
        "1\t1.5\t0\t0.0001\t0.0002\tTRUE\t6\t10000\tA2\tA\tfixed_private\tC2\tC\tfixed_private"
        "\tG2\tG\tfixed_private\tOne | Two | Three\n"
        "2\t0.5\t0.02\t0.02\t0.0266667\tTRUE\t6\t10000\tA2\tA\tfixed_shared\tA2\tA\tfixed_shared"
        "\tC2\tC\tfixed_private\tOne+Two | Three\n"
        "3\t0.1\t0.5\t0.5\t0.5\tFALSE\t6\t20\tA1,G1\tR\tnot_fixed\tA1,G1\tR\tnot_fixed"
        "\tY2\tY\tnot_fixed\t\n"
        "4\t0.9\t3e-05\t0.0001\t0.0002\tTRUE\t4\t10000\tT2\tT\tfixed_private\tC2\tC\tfixed_private"
        "\t\t\t\tOne | Two\n");

    // Mutual information has no supergroups field; no column at all leaves the header alone.
    std::ostringstream header;
    write_tsv(header, TModel::MutInfo, align, {}, 0.02, 1e-4);
    EXPECT_EQ(header.str(),
              "position\tstatistic\tp_value\tp_value_max\tq_value\tsignificant\tsequences"
              "\ttables\tOne_counts\tOne_consensus\tOne_class\tTwo_counts\tTwo_consensus\tTwo_class"
              "\tThree_counts\tThree_consensus\tThree_class\n");
}

TEST(TsvReport, ReferenceNumberingAndBase) {
    // The reference r has a gap in column 2 and ends before column 5; the header's first word is
    // its id.
    const std::string path =
        aln_file("ref.aln", "=A\n>r strain X\na-gt\n>s\nacgtt\n=B\n>t\nccgaa\n");
    const MultiAlign align(path, std::cerr, "r");
    ASSERT_EQ(align.length(), 5u);
    std::vector<AlnColInfo*> columns;
    for (unsigned i = 0; i < 5; ++i) {
        align.column(i)->set_p_value(0.5);
        align.column(i)->set_statistic(0.1f);
        columns.push_back(align.column(i));
    }
    std::ostringstream out;
    write_tsv(out, TModel::MutInfo, align, columns, -1.0, 1e-4);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("position\treference_position\treference_base\tstatistic\t", 0), 0u);
    const char* const starts[] = {"1\t1\tA\t", "2\t\t-\t", "3\t2\tG\t", "4\t3\tT\t", "5\t\t-\t"};
    for (const char* start : starts) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    }
    // An id that names no sequence, or two, is refused.
    for (const char* id : {"x", "strain"})
        EXPECT_THROW(MultiAlign(path, std::cerr, id), EFatalError) << id;
    EXPECT_THROW(MultiAlign(aln_file("twice.aln", ">r\nac\n>r\nag\n"), std::cerr, "r"),
                 EFatalError);
}

TEST(TsvReport, GroupLabels) {
    // Sequences before the first group line form an unnamed group; a tab in a name is a space.
    const MultiAlign align(aln_file("labels.aln", ">s0\nac\n=A\tB\n>s1\ngt\n"));
    ASSERT_EQ(align.group_count(), 2);
    EXPECT_EQ(group_label(align, 0), "group_1");
    EXPECT_EQ(group_label(align, 1), "A B");
}

TEST(SvgPlot, HoldsAHundredThousandColumns) {
    // Two groups over 100,000 columns, every one scored: p-values from 1 down to 0 (below the
    // resolution) in a saw-tooth, the cut-off at 0.001.
    const unsigned length = 100000;
    std::string one(length, 'a'), two(length, 'c');
    const MultiAlign align(aln_file("wide.aln", "=A\n>s1\n" + one + "\n=B\n>s2\n" + two + "\n"));
    ASSERT_EQ(align.length(), length);
    std::vector<AlnColInfo*> columns;
    std::size_t marked = 0;
    for (unsigned i = 0; i < length; ++i) {
        const double p = (i % 997) / 996.0 * (i % 3 == 0 ? 1e-6 : 1.0);
        align.column(i)->set_p_value(p);
        columns.push_back(align.column(i));
        marked += 0.001 >= p ? 1 : 0;
    }
    TPlotTitle title;
    title.input_name = "wide.aln";
    title.method = "Mutual Information";
    title.null = "uniform null";
    std::ostringstream out;
    write_svg_plot(out, title, align, columns, 0.001, 1e-4);
    const std::string svg = out.str();
    EXPECT_LT(svg.size(), 400000u);  // a few hundred kB at most, whatever the number of columns
    std::cout << "plot of 100,000 scored columns: " << svg.size() << " bytes\n";
    const auto count = [&svg](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1))
            ++n;
        return n;
    };
    // At most one mark per pixel column (754 of them) and kind, plus the legend's three.
    EXPECT_LE(count("<circle") + count("Z\" fill="), 2 * 755u + 3);
    EXPECT_EQ(count("<g id=\"cutoff\""), 1u);
    EXPECT_NE(svg.find(">cut-off</text>"), std::string::npos);
    EXPECT_NE(svg.find(">p &#8804; 0.001</text>"), std::string::npos);
    EXPECT_NE(
        svg.find("M = 100000 scored columns of 100000, " + std::to_string(marked) + " marked"),
        std::string::npos);
    EXPECT_EQ(svg.compare(svg.size() - 7, 7, "</svg>\n"), 0);
}

TEST(SvgPlot, ReferenceNumbersTheXAxis) {
    // The reference r reads a-cg-: its bases are columns 1, 3 and 4, numbered 1, 2 and 3; the
    // columns where it has a gap (2 and 5) sit half way after the base before them (1.5, 3.5).
    // The axis runs from 1 to 3.5 over the 754 units of the plot area starting at 78, so the
    // points lie at 78 + (x - 1) / 2.5 * 754: 78, 228.8, 379.6, 681.2 and 832.
    const MultiAlign align(aln_file("ref.aln", "=A\n>r\na-cg-\n>s\naacgt\n=B\n>t\nccgta\n"),
                           std::cerr, "r");
    ASSERT_EQ(align.length(), 5u);
    std::vector<AlnColInfo*> columns;
    for (unsigned i = 0; i < 5; ++i) {
        align.column(i)->set_p_value(0.5);
        columns.push_back(align.column(i));
    }
    TPlotTitle title;
    std::ostringstream out;
    write_svg_plot(out, title, align, columns, 0.01, 1e-4);
    const std::string svg = out.str();
    std::vector<std::string> xs;
    for (std::size_t at = svg.find("<circle cx=\""); at != std::string::npos;
         at = svg.find("<circle cx=\"", at + 1)) {
        const std::size_t begin = at + 12;
        xs.push_back(svg.substr(begin, svg.find('"', begin) - begin));
    }
    xs.resize(std::min<std::size_t>(xs.size(), 5));  // the legend's dots come after
    EXPECT_EQ(xs, (std::vector<std::string>{"78", "228.8", "379.6", "681.2", "832"}));
    EXPECT_NE(svg.find(">Reference position (its bases, gaps skipped)</text>"), std::string::npos);
}

TEST(SvgPlot, TickSteps) {
    const struct {
        double span;
        int ticks;
        double step;
    } cases[] = {{100, 10, 10}, {59, 10, 10}, {4, 6, 1}, {1500, 10, 200}, {30, 10, 5}, {0, 10, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(tick_step(c.span, c.ticks), c.step) << c.span;
}

}  // namespace
