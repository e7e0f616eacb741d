// The calibrated null, its seed, the cut-off rules and the thread count, through the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

// One line of the table report.
struct Line {
    int pos;
    bool marked;
    double p;
};

std::vector<Line> table_lines(const std::string& report) {
    std::vector<Line> lines;
    std::size_t at = report.find("Pos\tStat\tSign");
    while (at != std::string::npos && (at = report.find('\n', at)) != std::string::npos) {
        ++at;
        const std::size_t end = std::min(report.find('\n', at), report.size());
        const std::string line = report.substr(at, end - at);
        const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1),
                          t3 = line.find('\t', t2 + 1);
        if (t3 == std::string::npos) break;
        lines.push_back({std::stoi(line.substr(0, t1)), line.substr(t1 + 1, t2 - t1 - 1) == "#",
                         std::stod(line.substr(t3 + 1))});
    }
    return lines;
}

// Writes a grouped alignment: per group its name and its sequences.
std::string write_alignment(
    const std::string& name,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& groups) {
    const std::string path = scratch_dir() + name;
    std::ofstream out(path);
    int n = 0;
    for (const auto& [group, seqs] : groups) {
        out << "=" << group << "\n";
        for (const std::string& s : seqs) out << ">s" << ++n << "\n" << s << "\n";
    }
    return path;
}

RunResult hyper(std::vector<std::string> args) {
    args.insert(args.begin(), {"--null", "hypergeometric", "-o", "table"});
    return run(args);
}

// Monte Carlo error of a p-value estimated from 10000 tables.
double mc_error(double p) { return std::sqrt(p * (1 - p) / 10000); }

TEST(HypergeometricNull, ExactSmallCases) {
    // One sequence with a private base, alone in its group, beside 300 others: a random table
    // is as extreme only when the base falls to that one sequence, p = 1/301.
    const std::string priv =
        write_alignment("private.aln", {{"A", {"c"}}, {"B", std::vector<std::string>(300, "a")}});
    // A perfect 5 vs 5 split: as extreme are the split and its mirror, 2 of C(10,5) = 252.
    const std::string split = write_alignment(
        "split.aln",
        {{"A", std::vector<std::string>(5, "a")}, {"B", std::vector<std::string>(5, "c")}});
    const struct {
        std::string file;
        double p;
    } cases[] = {{priv, 1.0 / 301}, {split, 2.0 / 252}};
    for (const auto& c : cases) {
        // All 10000 tables: the sequential rule's estimate h/k would be rougher.
        const RunResult r = hyper({"--stop-after", "0", c.file});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Line> lines = table_lines(r.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].p, c.p, 4 * mc_error(c.p)) << c.file;
        // The uniform null is far off on the same columns (it draws rows and groups evenly).
        const std::vector<Line> uniform = table_lines(run({"-o", "table", c.file}).out);
        ASSERT_EQ(uniform.size(), 1u);
        EXPECT_GT(std::fabs(uniform[0].p - c.p), 8 * mc_error(c.p)) << c.file;
    }
}

TEST(HypergeometricNull, NoSignalGivesPValuesSpreadOverTheUnitInterval) {
    // 40 columns of 120 sequences in 4 groups, bases drawn independently of the groups with
    // weights 4:3:2:1, so that the statistic takes many values.
    std::mt19937 random(5);
    std::vector<std::pair<std::string, std::vector<std::string>>> groups(4);
    for (int g = 0; g < 4; ++g) {
        groups[g].first = "G" + std::to_string(g + 1);
        for (int s = 0; s < 30; ++s) {
            std::string seq;
            for (int i = 0; i < 40; ++i) seq += "aaaacccggt"[random() % 10];
            groups[g].second.push_back(seq);
        }
    }
    const std::string file = write_alignment("noise.aln", groups);
    const RunResult r = hyper({"--cutoff", "bh", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Line> lines = table_lines(r.out);
    ASSERT_EQ(lines.size(), 40u);
    std::vector<double> p;
    for (const Line& l : lines) {
        p.push_back(l.p);
        EXPECT_FALSE(l.marked) << l.pos;  // Benjamini-Hochberg marks nothing without signal
    }
    std::sort(p.begin(), p.end());
    // Largest distance between the empirical distribution and the uniform one (Kolmogorov-
    // Smirnov): below 0.21, its 5 % critical value for 40 values, and a mean near 1/2. (The
    // uniform null fails both here: distance 0.26, mean 0.64.)
    double ks = 0, sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        ks = std::max({ks, (i + 1) / 40.0 - p[i], p[i] - i / 40.0});
        sum += p[i];
    }
    EXPECT_LT(ks, 0.21);
    EXPECT_NEAR(sum / 40, 0.5, 0.1);
    EXPECT_GT(p.front(), 0.0);
}

TEST(HypergeometricNull, ReportsDoNotDependOnThreadsAndFollowTheSeed) {
    // Table reports of both models, and the tab-separated one whose `tables` field shows where
    // each column's draws stopped.
    for (const char* model : {"mutinfo", "lambdam", "tsv"}) {
        const std::vector<std::string> form =
            std::string(model) == "tsv" ? std::vector<std::string>{"-o", "tsv"}
                                        : std::vector<std::string>{"-m", model, "-o", "table"};
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.begin(), form.begin(), form.end());
            args.insert(args.begin(), {"--null", "hypergeometric"});
            args.push_back("fixture.aln");
            return run(args);
        };
        const RunResult one = with({"--jobs", "1"});
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char* jobs : {"2", "3", "64"}) {
            if (std::string(model) != "mutinfo" && std::string(jobs) != "3") continue;
            const RunResult r = with({"--jobs", jobs});
            EXPECT_EQ(r.out, one.out) << model << jobs;
            EXPECT_EQ(r.err, one.err) << model << jobs;
        }
    }
    const RunResult one = hyper({"--jobs", "1", "fixture.aln"});
    const RunResult seeded = hyper({"--seed", "1", "--jobs", "2", "fixture.aln"});
    EXPECT_EQ(seeded.out, one.out);  // 1 is the default seed
    const RunResult other = hyper({"--seed", "18446744073709551615", "fixture.aln"});
    ASSERT_EQ(other.status, 0);
    EXPECT_NE(other.out, one.out);
}

// Fields of the tab-separated report's lines after the header: position, p_value, tables.
struct TsvLine {
    int pos;
    std::string p;
    unsigned tables;
};

std::vector<TsvLine> tsv_lines(const std::string& report) {
    std::vector<TsvLine> lines;
    std::istringstream in(report);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.find("\tsequences\ttables\t"), line.find("\tsequences"));
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (f.size() < 8) break;
        lines.push_back({std::stoi(f[0]), f[2], static_cast<unsigned>(std::stoul(f[7]))});
    }
    return lines;
}

TEST(SequentialRule, StopsAfterHTablesReachTheStatistic) {
    // Two groups of 20. Column 1: one c among 39 a. Every random table puts the c in one group
    // or the other, and both score the same (equal groups), so every table reaches the
    // statistic: the draws stop at k = h with p = h/h = 1. Column 2: all a in one group, all c
    // in the other; a table as extreme has probability 2 / C(40, 20) = 1.4e-11, so none of the
    // 10000 comes: all are drawn and p falls below their resolution.
    std::vector<std::string> a(20, "aa"), b(20, "ac");
    a[0] = "ca";
    const std::string file = write_alignment("rule.aln", {{"A", a}, {"B", b}});
    const struct {
        std::vector<std::string> h;
        unsigned k;
    } cases[] = {{{}, 10},
                 {{"--stop-after", "3"}, 3},
                 {{"--stop-after=1"}, 1},
                 {{"--stop-after", "0"}, 10000},
                 {{"--stop-after", "4294967295"}, 10000}};
    for (const char* model : {"mutinfo", "lambdam"})
        for (const auto& c : cases) {
            std::vector<std::string> args = {"--null", "hypergeometric", "-m", model, "-o", "tsv"};
            args.insert(args.end(), c.h.begin(), c.h.end());
            args.push_back(file);
            const RunResult r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<TsvLine> lines = tsv_lines(r.out);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].tables, c.k) << model << c.k;
            EXPECT_EQ(lines[0].p, "1") << model << c.k;
            EXPECT_EQ(lines[1].tables, 10000u) << model << c.k;
            EXPECT_LT(std::stod(lines[1].p), 1e-4) << model << c.k;
        }
    // The uniform null is not sequential: every column gets all its tables whatever H is.
    for (const TsvLine& line : tsv_lines(run({"--stop-after", "1", "-o", "tsv", file}).out))
        EXPECT_EQ(line.tables, 10000u);
}

TEST(SequentialRule, StoppedColumnsGetHOverK) {
    // On the fixture, every column stopped early has p = h / k exactly (printed with six
    // digits), and the columns near p = 0.001 (k about 10000) are drawn whole.
    for (const char* h : {"10", "2"}) {
        const RunResult r =
            run({"--null", "hypergeometric", "--stop-after", h, "-o", "tsv", "fixture.aln"});
        ASSERT_EQ(r.status, 0) << r.err;
        int stopped = 0, whole = 0;
        for (const TsvLine& line : tsv_lines(r.out)) {
            ASSERT_GE(line.tables, std::stoul(h));
            ASSERT_LE(line.tables, 10000u);
            if (line.tables == 10000) {
                ++whole;
                continue;
            }
            ++stopped;
            char expected[32];
            std::snprintf(expected, sizeof expected, "%g", std::stod(h) / line.tables);
            EXPECT_EQ(line.p, expected) << line.pos;
        }
        EXPECT_GT(stopped, 5) << h;
        EXPECT_GT(whole, 0) << h;
    }
}

TEST(SequentialRule, ShuffledLabelsMarkAlmostNothing) {
    // 300 columns of 240 sequences in 6 groups, half of them strongly tied to the groups (the
    // group's own base in 90 % of its sequences), then the group labels shuffled: no column
    // carries signal. Under the default h, Benjamini-Hochberg marks at most 1 % of them. The
    // p-values of the other half, drawn independently column by column, are valid: at most
    // a + 3 sd of them at or below each level a. (The tied columns all follow the one shuffle,
    // so their p-values move together and are no sample of independent draws.)
    std::mt19937 random(11);
    const int sequences = 240, columns = 300, groups = 6;
    std::vector<std::string> seqs(sequences, std::string(columns, 'a'));
    for (int j = 0; j < columns; ++j)
        for (int s = 0; s < sequences; ++s) {
            const bool tied = j % 2 == 0 && random() % 10 != 0;
            seqs[s][j] =
                tied ? "acgtacgt"[(s * groups / sequences + j) % 4] : "aaaacccggt"[random() % 10];
        }
    std::vector<int> label(sequences);
    for (int s = 0; s < sequences; ++s) label[s] = s * groups / sequences;
    std::shuffle(label.begin(), label.end(), random);
    std::vector<std::pair<std::string, std::vector<std::string>>> grouped(groups);
    for (int g = 0; g < groups; ++g) grouped[g].first = "G" + std::to_string(g + 1);
    for (int s = 0; s < sequences; ++s) grouped[label[s]].second.push_back(seqs[s]);
    const std::string file = write_alignment("shuffled.aln", grouped);

    const RunResult r = hyper({"--cutoff", "bh", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Line> lines = table_lines(r.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(columns));
    int marked = 0;
    for (const Line& l : lines) marked += l.marked ? 1 : 0;
    EXPECT_LE(marked, columns / 100);
    const int free = columns / 2;
    for (const double level : {0.01, 0.05, 0.1, 0.25, 0.5}) {
        int below = 0;
        for (const Line& l : lines) below += l.pos % 2 == 0 && l.p <= level ? 1 : 0;
        EXPECT_LE(below, free * level + 3 * std::sqrt(free * level * (1 - level)) + 1) << level;
    }
}

TEST(Cutoff, DefaultRunsAreUnchangedByTheDefaultsSpelledOut) {
    const RunResult plain = run({"-o", "table", "fixture.aln"});
    const RunResult spelled = run({"--null", "uniform", "--cutoff", "binomial", "--jobs", "2",
                                   "--seed", "9", "-o", "table", "fixture.aln"});
    EXPECT_EQ(spelled.status, 0);
    EXPECT_EQ(spelled.out, plain.out);
    // --jobs and --seed change nothing under the uniform null, and say so.
    EXPECT_EQ(spelled.err,
              "\nWarning: --seed does nothing under the uniform null (it is one stream of random "
              "tables, drawn in full)"
              "\nWarning: --jobs does nothing under the uniform null (it is one stream of random "
              "tables, drawn in full)" +
                  plain.err);
    EXPECT_EQ(plain.out, slurp(kData + "/table.stdout"));
}

TEST(Cutoff, BenjaminiHochbergAtALevel) {
    // Three columns: a perfect split (p about 2/252 = 0.0079) and two without signal. Over
    // L = 3 its q-value is about 3 * 0.0079 = 0.024: marked at 0.05, not at 0.01.
    const std::string file = write_alignment(
        "bh.aln",
        {{"A", {"aac", "aca", "acc", "aaa", "aca"}}, {"B", {"cac", "cca", "cac", "cca", "caa"}}});
    struct Case {
        std::string rule;
        std::vector<bool> marks;
    };
    const Case cases[] = {{"bh", {true, false, false}},
                          {"bh:0.05", {true, false, false}},
                          {"bh:0.01", {false, false, false}},
                          {"bh:1", {true, true, true}}};
    for (const Case& c : cases) {
        const RunResult r = hyper({"--cutoff", c.rule, file});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Line> lines = table_lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << c.rule;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].marked, c.marks[i]) << c.rule << i;
        EXPECT_EQ(r.err.find("Warning"), std::string::npos);
    }
}

TEST(Cutoff, WarnsWhenTheBinomialMarksAreNoEvidence) {
    // One column: its only level has f = P(X <= 1 of 1) = 1, so the mark rests on nothing.
    const std::string file = write_alignment("one.aln", {{"A", std::vector<std::string>(5, "a")},
                                                         {"B", std::vector<std::string>(5, "c")}});
    const std::string warning =
        "\nWarning binomial_estimator(): no p-value level is less likely than certain under "
        "chance; the marks are not evidence against chance!";
    for (const char* null : {"uniform", "hypergeometric"}) {
        const RunResult r = run({"--null", null, "-o", "table", file});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, warning) << null;
        EXPECT_TRUE(table_lines(r.out).at(0).marked);  // the report itself is unchanged
        // The XML report carries the warning as an attribute of its alignment element.
        const RunResult xml = run({"--null", null, "-o", "xml", "--quiet", file});
        EXPECT_EQ(xml.err, warning + "\n") << null;
        EXPECT_NE(xml.out.find(" column_number=\"1\" warning=\"" + warning.substr(1) + "\">"),
                  std::string::npos)
            << xml.out;
    }
    EXPECT_EQ(run({"--null", "hypergeometric", "--cutoff", "bh", file}).err.find("Warning"),
              std::string::npos);
    EXPECT_EQ(
        run({"--null", "hypergeometric", "--cutoff", "bh", "-o", "xml", file}).out.find("warning="),
        std::string::npos);
}

TEST(Cutoff, OptionErrors) {
    const std::string level = " (the level of bh:LEVEL must lie in (0, 1])";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--null", "fisher"}, "\nUnknown null distribution: fisher"},
        {{"--null=Hypergeometric"}, "\nUnknown null distribution: Hypergeometric"},
        // The level of bh:LEVEL lies in (0, 1]; values there are out of range, not unknown.
        {{"--cutoff", "bh:0"}, "\nWrong cut-off level: bh:0" + level},
        {{"--cutoff", "bh:1.5"}, "\nWrong cut-off level: bh:1.5" + level},
        {{"--cutoff", "bh:2"}, "\nWrong cut-off level: bh:2" + level},
        {{"--cutoff", "bh:nan"}, "\nWrong cut-off level: bh:nan" + level},
        {{"--cutoff", "bh:-0.1"}, "\nWrong cut-off level: bh:-0.1" + level},
        {{"--cutoff", "bh:"}, "\nWrong cut-off level: bh:" + level},
        {{"--cutoff", "bh0.1"}, "\nUnknown cut-off: bh0.1"},
        {{"--cutoff", "bonferroni"}, "\nUnknown cut-off: bonferroni"},
        {{"--seed", "12x"}, "\nWrong seed: 12x"},
        // Numbers out of range say so and give the range; a negative number is a value, not a
        // missing one; an empty value is refused, not taken as the default.
        {{"--seed", "18446744073709551616"},
         "\nWrong seed: 18446744073709551616 (out of range 0 to 18446744073709551615)"},
        {{"--seed", "-1"}, "\nWrong seed: -1 (out of range 0 to 18446744073709551615)"},
        {{"--seed", ""}, "\nWrong seed: (empty)"},
        {{"--jobs", "0"}, "\nWrong number of jobs: 0 (out of range 1 to 1024)"},
        {{"--jobs", "-1"}, "\nWrong number of jobs: -1 (out of range 1 to 1024)"},
        {{"--jobs=1025"}, "\nWrong number of jobs: 1025 (out of range 1 to 1024)"},
        {{"--jobs", "+2"}, "\nWrong number of jobs: +2"},
        {{"--stop-after", "1.5"}, "\nWrong number of tables to stop after: 1.5"},
        {{"--stop-after", "1e3"}, "\nWrong number of tables to stop after: 1e3"},
        {{"--stop-after", "4294967296"},
         "\nWrong number of tables to stop after: 4294967296 (out of range 0 to 4294967295)"},
        {{"--stop-after", "-1"},
         "\nWrong number of tables to stop after: -1 (out of range 0 to 4294967295)"},
        {{"--stop-after", ""}, "\nWrong number of tables to stop after: (empty)"},
        {{"--stop-after="}, "\nWrong number of tables to stop after: (empty)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("fixture.aln");
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err + "\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
