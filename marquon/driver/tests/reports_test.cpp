#include "driver/reports.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/tests/fatal_message.h"
#include "scratch_dir.h"

namespace {

// Writes an alignment text to a temporary file and reads it.
std::string write_temp(const std::string& name, const std::string& text) {
    const std::string path = scratch_dir() + name;
    std::ofstream(path) << text;
    return path;
}

// Three groups of two sequences. Column 1: a | c | g (three groups); column 2: a | a | c;
// column 3: a g | g a | y y (the third group's y has no c or t row: its raw column is empty);
// column 4: t t | c c, the third group ends before it (two groups present).
const char* const kAlignment =
    "=One\n>s1\naaat\n>s2\naagt\n"
    "=Two\n>s3\ncagc\n>s4\ncaac\n"
    "=Three\n>s5\ngcy\n>s6\ngcy\n";

TEST(Reports, TableLineFields) {
    AlnColInfo column(11);
    column.set_statistic(0.41);
    column.set_p_value(0.0003);
    std::ostringstream out;
    table_line(out, column, true);
    table_line(out, column, false);
    EXPECT_EQ(out.str(), "\n12\t#\t0.41\t0.0003\n12\t\t0.41\t0.0003");
}

TEST(Reports, XmlWithoutScoredColumns) {
    const MultiAlign align(write_temp("reports_xml_empty.aln", kAlignment));
    std::ostringstream out;
    write_report(out, out, TReportForm::Xml, TModel::LambdaMax, "in&put.aln", align, {}, -1.0);
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"ASCII\" ?><!-- Marquon v. 1.0 XML output-->"
              "<alignment input=\"in&amp;put.aln\" group_number=\"3\" method=\"Lambda Tree Max\" "
              "length=\"4\" column_number=\"0\"></alignment>");
}

TEST(Reports, XmlSupergroupsStoredComputedOrMissing) {
    const MultiAlign align(write_temp("reports_xml.aln", kAlignment));
    AlnColInfo& diag = *align.column(0);
    AlnColInfo& two_like = *align.column(1);
    AlnColInfo& empty_group = *align.column(2);
    AlnColInfo& two_groups = *align.column(3);
    for (AlnColInfo* c : {&diag, &two_like, &empty_group, &two_groups}) {
        c->set_statistic(0.5);
        c->set_p_value(0.01);
    }
    // Stored supergroups are written as they are (model "lambdam").
    diag.set_supergroups({1, 0, -1});
    std::ostringstream out;
    testing::internal::CaptureStderr();
    column_info(out, diag, align, true);
    // Computed from the raw counts (model "mutinfo"): a|a|c merges groups 1 and 2.
    column_info(out, two_like, align, false);
    // The raw column of group 3 is empty: no supergroups element, a warning instead.
    column_info(out, empty_group, align, false);
    // Two groups present: no supergroups element at all.
    column_info(out, two_groups, align, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nWarning column_info(): at alignment position 3: "
              "MLambdaMax::operator(): Empty column!");
    EXPECT_EQ(out.str(),
              "<column_info pos=\"1\" stat=\"0.5\" pvalue=\"0.01\" ifsign=\"true\"><supergroups>"
              "\n<group gid=\"1\" sgid=\"2\"/>\n<group gid=\"2\" sgid=\"1\"/></supergroups>"
              "</column_info>\n"
              "<column_info pos=\"2\" stat=\"0.5\" pvalue=\"0.01\" ifsign=\"false\"><supergroups>"
              "\n<group gid=\"1\" sgid=\"1\"/>\n<group gid=\"2\" sgid=\"1\"/>"
              "\n<group gid=\"3\" sgid=\"2\"/></supergroups></column_info>\n"
              "<column_info pos=\"3\" stat=\"0.5\" pvalue=\"0.01\" ifsign=\"false\">"
              "</column_info>\n"
              "<column_info pos=\"4\" stat=\"0.5\" pvalue=\"0.01\" ifsign=\"true\">"
              "</column_info>\n");
}

TEST(Reports, DetailedFormMergesCountsBySupergroup) {
    const MultiAlign align(write_temp("reports_detailed.aln", kAlignment));
    AlnColInfo& column = *align.column(1);  // a a | a a | c c
    column.set_statistic(0.75);
    column.set_p_value(0.002);
    // Supergroup 2 (0-based 1) holds no group: its merged column is all zeros.
    column.set_supergroups({0, 0, 2});
    AlnColInfo& other = *align.column(0);
    other.set_statistic(0.1);
    other.set_p_value(0.5);
    other.set_supergroups({0, 1, 2});

    // The block goes to the report stream, the merged matrix to the matrix stream.
    std::ostringstream out, matrices;
    write_report(out, matrices, TReportForm::Detailed, TModel::LambdaMax, "x", align,
                 {&other, &column}, 0.01);
    EXPECT_EQ(matrices.str(), "\n\nThe max score matrix:\na\t4\t0\t0\nc\t0\t0\t2");
    EXPECT_EQ(out.str(),
              "Method: Lambda Tree Max\nPosition: 2 LambdaTreeMax: 0.75 P-value:0.002"
              "\ngroup: One\t1\ngroup: Two\t1\ngroup: Three\t3\n//");
}

TEST(Reports, TableFormHeading) {
    const MultiAlign align(write_temp("reports_table.aln", kAlignment));
    AlnColInfo& column = *align.column(0);
    column.set_statistic(1.5e-7);
    column.set_p_value(1.0);
    std::ostringstream out;
    write_report(out, out, TReportForm::Table, TModel::MutInfo, "x", align, {&column}, 0.5);
    EXPECT_EQ(out.str(), "Method: Mutual Information\n\nPos\tStat\tSign\n1\t\t1.5e-07\t1");
}

TEST(BinomestDump, WritesEntriesUpToTheEndMark) {
    const int k[] = {1, 3, 0, 0};
    const double f[] = {1.0, 0.6875, 0.0, 0.0};
    std::ostringstream out;
    binomest_dump(out, 4, k, f);
    EXPECT_EQ(out.str(), "The Binomial Estimator Graph\nProb\tK\n1\t1\n0.6875\t3");
    const int full[] = {1, 2};
    const double ff[] = {1.0, 2.5e-9};
    std::ostringstream again;
    binomest_dump(again, 2, full, ff);
    EXPECT_EQ(again.str(), "The Binomial Estimator Graph\nProb\tK\n1\t1\n2.5e-09\t2");
}

TEST(BinomestDump, MissingDataIsAFatalError) {
    const int k[] = {1};
    const double f[] = {1.0};
    std::ostringstream out;
    for (const auto& [ks, fs] : {std::pair<const int*, const double*>{nullptr, f}, {k, nullptr}})
        EXPECT_EQ(fatal_message([&] { binomest_dump(out, 1, ks, fs); }),
                  "\nError binomest_dump(): no data to output!");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
