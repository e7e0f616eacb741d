// The calibrated null, its seed, the cut-off rules and the thread count, through the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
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
        const RunResult r = hyper({c.file});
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
    for (const char* model : {"mutinfo", "lambdam"}) {
        const RunResult one = hyper({"--jobs", "1", "-m", model, "fixture.aln"});
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char* jobs : {"2", "3", "64"}) {
            if (std::string(model) == "lambdam" && std::string(jobs) != "3") continue;
            const RunResult r = hyper({"--jobs", jobs, "-m", model, "fixture.aln"});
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

TEST(Cutoff, DefaultRunsAreUnchangedByTheDefaultsSpelledOut) {
    const RunResult plain = run({"-o", "table", "fixture.aln"});
    const RunResult spelled = run({"--null", "uniform", "--cutoff", "binomial", "--jobs", "2",
                                   "--seed", "9", "-o", "table", "fixture.aln"});
    EXPECT_EQ(spelled.status, 0);
    EXPECT_EQ(spelled.out, plain.out);
    EXPECT_EQ(spelled.err, plain.err);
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
    }
    EXPECT_EQ(run({"--null", "hypergeometric", "--cutoff", "bh", file}).err.find("Warning"),
              std::string::npos);
}

TEST(Cutoff, OptionErrors) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--null", "fisher"}, "\nUnknown null distribution: fisher"},
        {{"--null=Hypergeometric"}, "\nUnknown null distribution: Hypergeometric"},
        {{"--cutoff", "bh:0"}, "\nUnknown cut-off: bh:0"},
        {{"--cutoff", "bh:1.5"}, "\nUnknown cut-off: bh:1.5"},
        {{"--cutoff", "bh:"}, "\nUnknown cut-off: bh:"},
        {{"--cutoff", "bh0.1"}, "\nUnknown cut-off: bh0.1"},
        {{"--cutoff", "bonferroni"}, "\nUnknown cut-off: bonferroni"},
        {{"--seed", "12x"}, "\nWrong seed: 12x"},
        {{"--seed", "18446744073709551616"}, "\nWrong seed: 18446744073709551616"},
        {{"--jobs", "0"}, "\nWrong number of jobs: 0"},
        {{"--jobs", "+2"}, "\nWrong number of jobs: +2"},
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
