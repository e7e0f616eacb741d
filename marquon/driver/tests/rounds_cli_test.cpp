// Decisions in rounds through the program: the marks of all 10,000 tables on planted and bundled
// alignments at a fraction of the tables, reports that do not depend on the thread count, what
// the tab-separated report says of each column, and the option errors.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

// Folder of the bundled example inputs, taken from the build macro MARQUON_EXAMPLES; the paths
// below add a '/' and a file name to it.
const std::string kExamples = MARQUON_EXAMPLES;
using Args = std::vector<std::string>;

// Joins two argument lists. The left list is taken by value, extended and returned, so kRounds +
// Args{"--rounds"} gives eight arguments with "--rounds" last.
Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows of a tab-separated report, each a map from field name to text.
std::vector<std::map<std::string, std::string>> rows_of(const std::string& report) {
    // Reads the report line by line. The first line is the header; an empty or header-only report
    // gives no rows.
    std::istringstream in(report);
    std::string line;
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // Splits on tabs. A trailing empty field is not produced by getline, so it is simply
        // absent.
        for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
        if (header.empty()) {
            header = fields;
            continue;
        }
        std::map<std::string, std::string> row;
        // Fields beyond the header, and header names with no field, are left out; a later row.at
        // on such a name throws std::out_of_range and fails the test.
        for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i)
            row[header[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

// Positions whose significant field is exactly TRUE. They are kept in a set, so comparing two
// reports ignores row order.
std::set<std::string> marks(const std::string& report) {
    std::set<std::string> marked;
    for (const auto& row : rows_of(report))
        if (row.at("significant") == "TRUE") marked.insert(row.at("position"));
    return marked;
}

unsigned long total_tables(const std::string& report) {
    unsigned long n = 0;
    // std::stoul throws on an empty or non-numeric tables field, which fails the test.
    for (const auto& row : rows_of(report)) n += std::stoul(row.at("tables"));
    return n;
}

// A planted alignment: 8 groups of 10 to 24 sequences, 120 columns; one column in eight gives
// half of the groups another major base, one in eight raises a rare base in two groups, the
// rest share one distribution; a few gaps and codes.
std::string planted_alignment() {
    // A fixed seed with the standard mt19937 makes the planted file identical on every run.
    std::mt19937 random(34);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int groups = 8, columns = 120;
    std::vector<int> sizes;
    // Group sizes 10, 12, ..., 24, for 136 sequences in all.
    for (int g = 0; g < groups; ++g) sizes.push_back(10 + 2 * g);
    std::vector<std::vector<std::string>> seqs(groups);
    for (int g = 0; g < groups; ++g) seqs[g].assign(static_cast<std::size_t>(sizes[g]), "");
    const std::string bases = "acgt";
    for (int c = 0; c < columns; ++c) {
        const int kind = c % 8;  // 0: strong, 1: weak, else none
        const char major = bases[random() % 4];
        // Adding 1 to 3 to major's index modulo 4 always picks another base: major g (index 2)
        // with random() % 3 == 2 gives (2 + 1 + 2) % 4 = 1, c.
        const char other = bases[(bases.find(major) + 1 + random() % 3) % 4];
        for (int g = 0; g < groups; ++g)
            for (std::string& s : seqs[g]) {
                char base = major;
                // Strong columns: the four odd groups switch wholly to the other base.
                if (kind == 0 && g % 2 == 1) base = other;
                const double v = u(random);
                // Weak columns: about 30% of each sequence in groups 1 and 2 take the other base.
                // Those two groups then get no random base, because v >= 0.3 fails the next test.
                if (kind == 1 && g < 2 && v < 0.3)
                    base = other;
                else if (v < 0.05)
                    base = bases[random() % 4];
                const double w = u(random);
                // About 2% gaps and 1% n codes replace the base.
                s += w < 0.02 ? '-' : w < 0.03 ? 'n' : base;
            }
    }
    std::string text;
    int n = 0;
    for (int g = 0; g < groups; ++g) {
        text += "=G" + std::to_string(g + 1) + "\n";
        for (const std::string& s : seqs[g]) text += ">s" + std::to_string(++n) + "\n" + s + "\n";
    }
    return scratch_file("planted_rounds.aln", text);
}

// The only null and cut-off that --rounds accepts (see OptionErrors), with the tab-separated
// report on standard output.
const Args kRounds = {"--null", "hypergeometric", "--cutoff", "bh", "-o", "tsv", "--quiet"};

TEST(RoundsCli, MarksOfEveryTableAtAFractionOfTheTables) {
    const std::string planted = planted_alignment();
    const Args fasta = {"--fasta", kExamples + "/example.fasta", "--groups",
                        kExamples + "/example_groups.tsv"};
    const std::vector<Args> inputs = {{planted},
                                      {kExamples + "/example.aln"},
                                      {"-m", "lambdam", kExamples + "/example.aln"},
                                      Args{"-m", "lambdam"} + fasta};
    for (const Args& input : inputs) {
        SCOPED_TRACE(input.back());
        // The --stop-after 0 run is the reference. The --rounds run must mark the same positions
        // while using under a quarter of its tables (integer division).
        const RunResult all = run(kRounds + Args{"--stop-after", "0"} + input);
        const RunResult rounds = run(kRounds + Args{"--rounds"} + input);
        ASSERT_EQ(all.status, 0) << all.err;
        ASSERT_EQ(rounds.status, 0) << rounds.err;
        EXPECT_FALSE(marks(all.out).empty());
        EXPECT_EQ(marks(rounds.out), marks(all.out));
        EXPECT_LT(total_tables(rounds.out), total_tables(all.out) / 4);
        // Marked columns that settled before their 10,000th table, none reaching them: their
        // p_value_max is what their tables resolve.
        int early = 0;
        for (const auto& row : rows_of(rounds.out)) {
            const unsigned tables = static_cast<unsigned>(std::stoul(row.at("tables")));
            const double p = std::stod(row.at("p_value"));
            // Example: p = 0 after 2,000 tables gives a bound of 5e-4. The relative tolerance
            // absorbs the six printed digits.
            const double bound = std::max(p, 1.0 / tables);
            EXPECT_NEAR(std::stod(row.at("p_value_max")), bound, bound * 1e-5)
                << row.at("position");
            if (row.at("significant") == "TRUE" && tables < 10000) ++early;
        }
        // At least one marked column must have stopped before 10,000 tables.
        EXPECT_GT(early, 0);
    }
}

TEST(RoundsCli, ReportsDoNotDependOnThreadsAndFollowTheSeed) {
    const std::string planted = planted_alignment();
    // Checks both the default model and lambdam.
    for (const Args& model : {Args{}, Args{"-m", "lambdam"}}) {
        const RunResult one = run(kRounds + model + Args{"--rounds", "--jobs", "1", planted});
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char* jobs : {"2", "3"}) {
            const RunResult r = run(kRounds + model + Args{"--rounds", "--jobs", jobs, planted});
            // Standard output and standard error must be byte for byte the same with one, two or
            // three jobs.
            EXPECT_EQ(r.out, one.out) << jobs;
            EXPECT_EQ(r.err, one.err) << jobs;
        }
        const RunResult seeded = run(kRounds + model + Args{"--rounds", "--seed", "5", planted});
        // A different seed must change the report, so the draws follow the seed.
        EXPECT_NE(seeded.out, one.out);
    }
    // A larger error settles columns sooner, never later.
    const RunResult strict = run(kRounds + Args{"--rounds", planted});
    const RunResult loose = run(kRounds + Args{"--rounds", "--rounds-error", "0.2", planted});
    // Compares the default rounds error with 0.2.
    EXPECT_LE(total_tables(loose.out), total_tables(strict.out));
}

TEST(RoundsCli, OptionErrors) {
    const std::string aln = kExamples + "/example.aln";
    // Each case must exit with status 1, print exactly its error text and write nothing to
    // standard output. Errors of 1 and -0.1 are both out of range.
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"--rounds", aln}, "\nError: --rounds needs --null hypergeometric and --cutoff bh\n"},
        {{"--rounds", "--null", "hypergeometric", aln},
         "\nError: --rounds needs --null hypergeometric and --cutoff bh\n"},
        {{"--rounds", "--cutoff", "bh", aln},
         "\nError: --rounds needs --null hypergeometric and --cutoff bh\n"},
        {{"--rounds-error", "0.01", "--null", "hypergeometric", "--cutoff", "bh", aln},
         "\nError: --rounds-error needs --rounds\n"},
        {{"--rounds", "--rounds-error", "1", "--null", "hypergeometric", "--cutoff", "bh", aln},
         "\nWrong error of the rounds: 1\n"},
        {{"--rounds", "--rounds-error=-0.1", "--null", "hypergeometric", "--cutoff", "bh", aln},
         "\nWrong error of the rounds: -0.1\n"},
        {{"--rounds", "--stop-after", "5", "--null", "hypergeometric", "--cutoff", "bh", aln},
         "\nError: --rounds and --stop-after are two ways to stop a column; give one\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
