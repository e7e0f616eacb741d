// The genotyping panel through the program: its table checked against the counts of the
// tab-separated report and against the smallest panel found by enumeration; the same panel for
// both input forms, every thread count and both nulls; its option errors and messages.
#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

const std::string kExamples = MARQUON_EXAMPLES;
using Args = std::vector<std::string>;

Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Args kFasta = {"--fasta", kExamples + "/example.fasta", "--groups",
                     kExamples + "/example_groups.tsv"};

// A tab-separated table: its header and rows, each row a map from field name to text.
struct Table {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

Table read_table(const std::string& text) {
    Table t;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();
        if (first) {
            t.header = fields;
            first = false;
            continue;
        }
        EXPECT_EQ(fields.size(), t.header.size()) << line;
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < fields.size() && i < t.header.size(); ++i)
            row[t.header[i]] = fields[i];
        t.rows.push_back(row);
    }
    return t;
}

// The base a group is typed with, from its counts as the report writes them ("A6,C1,K1",
// "gap" for gaps): a plain base holding at least `purity` of all the characters, else 'N'.
char typed_from_counts(const std::string& counts, double purity) {
    std::map<std::string, unsigned> n;
    unsigned all = 0;
    std::istringstream parts(counts);
    for (std::string item; std::getline(parts, item, ',');) {
        const std::size_t digit = item.find_first_of("0123456789");
        const unsigned k = static_cast<unsigned>(std::stoul(item.substr(digit)));
        n[item.substr(0, digit)] += k;
        all += k;
    }
    for (const char* base : {"A", "C", "G", "T"})
        if (all > 0 && n[base] >= purity * all - 1e-9) return base[0];
    return 'N';
}

// Pairs of the four groups a column separates, bit 4a+b for a < b, from its group bases.
std::uint32_t pairs_of(const std::string& bases) {
    std::uint32_t bits = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (bases[a] != 'N' && bases[b] != 'N' && bases[a] != bases[b])
                bits |= 1u << (4 * a + b);
    return bits;
}

// Smallest number of the sets whose union is the union of all, by trying sizes 0, 1, 2, ...
int smallest_cover(const std::vector<std::uint32_t>& sets) {
    std::uint32_t all = 0;
    for (const std::uint32_t s : sets) all |= s;
    const int n = static_cast<int>(sets.size());
    for (int size = 0; size <= n; ++size) {
        std::vector<int> pick(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) pick[static_cast<std::size_t>(i)] = i;
        for (;;) {
            std::uint32_t u = 0;
            for (const int i : pick) u |= sets[static_cast<std::size_t>(i)];
            if (u == all) return size;
            int k = size - 1;  // next combination in lexicographic order
            while (k >= 0 && pick[static_cast<std::size_t>(k)] == n - size + k) --k;
            if (k < 0) break;
            ++pick[static_cast<std::size_t>(k)];
            for (int j = k + 1; j < size; ++j)
                pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
        }
    }
    return n;
}

const char* const kGroups[] = {"Clade 1", "Clade 2", "Clade 3", "Clade 4"};

TEST(PanelCli, BundledExampleAgainstItsCountsAndTheSmallestPanel) {
    // From the marked columns and from every scored column, at two purities: each row's group
    // bases follow from the report's counts, the pair counts from those bases, and the panel is
    // as small as the smallest set of candidates that separates as many pairs.
    for (const char* from : {"marked", "all"}) {
        for (const char* purity : {"0.9", "0.75"}) {
            SCOPED_TRACE(std::string(from) + " " + purity);
            const std::string panel_path = scratch_dir() + "example_panel.tsv";
            const RunResult r =
                run(Args{"-m", "lambdam", "-o", "tsv", "--quiet", "--panel", panel_path,
                         "--panel-from", from, "--panel-purity", purity} +
                    kFasta);
            ASSERT_EQ(r.status, 0) << r.err;
            const Table report = read_table(r.out);
            const Table panel = read_table(slurp(panel_path));
            const Args header = {"rank",
                                 "position",
                                 "pairs_new",
                                 "pairs_separated",
                                 "share_separated",
                                 "Clade 1_base",
                                 "Clade 2_base",
                                 "Clade 3_base",
                                 "Clade 4_base"};
            EXPECT_EQ(panel.header, header);

            // The candidates, their bases and pairs, from the report.
            std::map<std::string, std::string> bases_at;
            std::vector<std::uint32_t> sets;
            std::uint32_t coverable = 0;
            for (const auto& row : report.rows) {
                if (std::string(from) == "marked" && row.at("significant") != "TRUE") continue;
                std::string bases;
                for (const char* g : kGroups)
                    bases +=
                        typed_from_counts(row.at(std::string(g) + "_counts"), std::stod(purity));
                bases_at[row.at("position")] = bases;
                sets.push_back(pairs_of(bases));
                coverable |= sets.back();
            }
            ASSERT_FALSE(sets.empty());
            std::uint32_t so_far = 0;
            for (std::size_t k = 0; k < panel.rows.size(); ++k) {
                const auto& row = panel.rows[k];
                EXPECT_EQ(row.at("rank"), std::to_string(k + 1));
                ASSERT_EQ(bases_at.count(row.at("position")), 1u) << row.at("position");
                const std::string& bases = bases_at[row.at("position")];
                for (int g = 0; g < 4; ++g)
                    EXPECT_EQ(row.at(std::string(kGroups[g]) + "_base"), std::string(1, bases[g]));
                const std::uint32_t set = pairs_of(bases);
                const int fresh = __builtin_popcount(set & ~so_far);
                so_far |= set;
                EXPECT_EQ(row.at("pairs_new"), std::to_string(fresh));
                EXPECT_EQ(row.at("pairs_separated"), std::to_string(__builtin_popcount(so_far)));
                EXPECT_NEAR(std::stod(row.at("share_separated")), __builtin_popcount(so_far) / 6.0,
                            1e-5);
            }
            EXPECT_EQ(so_far, coverable);
            EXPECT_EQ(static_cast<int>(panel.rows.size()), smallest_cover(sets));
            // Standard error says the panel's reach.
            const std::string reach = "\nPanel: " + std::to_string(panel.rows.size()) +
                                      " position(s) tell apart " +
                                      std::to_string(__builtin_popcount(coverable)) + " of 6 pairs";
            EXPECT_NE(r.err.find(reach), std::string::npos) << r.err;
        }
    }
}

TEST(PanelCli, SameForBothInputFormsEveryThreadCountAndBothNulls) {
    const std::string aln = kExamples + "/example.aln";
    for (const Args& null : {Args{}, Args{"--null", "hypergeometric", "--cutoff", "bh"}}) {
        std::string first;
        int runs = 0;
        for (const Args& input : {Args{aln}, kFasta}) {
            for (const char* jobs : {"1", "2", "3"}) {
                if (null.empty() && std::string(jobs) != "1") continue;
                const std::string path = scratch_dir() + "panel_" + std::to_string(runs++) + ".tsv";
                const RunResult r = run(null +
                                        Args{"-m", "lambdam", "-o", "tsv", "--jobs", jobs,
                                             "--panel", path, "--panel-from", "all"} +
                                        input);
                ASSERT_EQ(r.status, 0) << r.err;
                const std::string panel = slurp(path);
                EXPECT_NE(panel.find("\n1\t"), std::string::npos) << panel;
                if (first.empty()) first = panel;
                EXPECT_EQ(panel, first) << jobs << " " << input.front();
            }
        }
    }
}

TEST(PanelCli, UntoldPairsReferenceNumberingAndErrors) {
    // Groups X and Y are identical, so no column tells them apart. Column 1 (A A C C) separates
    // XZ XW YZ YW; column 3 (A A A G) XW YW ZW; column 2 holds a gap and a G in W, whose G
    // is then 1 of 2 characters, below 0.9: W has no base there and column 2 separates nothing.
    // The panel: column 1 (4 new pairs), then column 3 (ZW), 5 of 6 pairs.
    const std::string aln = scratch_file("untold.aln",
                                         "=X\n>x1\nAAAT\n>x2\nAAAT\n=Y\n>y1\nAAAT\n>y2\nAAAT\n"
                                         "=Z\n>z1\nCAAT\n>z2\nCAAT\n=W\n>ref\nC-GT\n>w2\nCGGT\n");
    const std::string path = scratch_dir() + "untold_panel.tsv";
    const RunResult r =
        run({"--quiet", "--panel", path, "--panel-from", "all", "--reference", "ref", aln});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\nPanel: no candidate position separates 1 pair(s) of groups; they "
                         "cannot be typed with this alignment: 'X' and 'Y'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    const Table panel = read_table(slurp(path));
    const Args header = {"rank",
                         "position",
                         "reference_position",
                         "reference_base",
                         "pairs_new",
                         "pairs_separated",
                         "share_separated",
                         "X_base",
                         "Y_base",
                         "Z_base",
                         "W_base"};
    EXPECT_EQ(panel.header, header);
    ASSERT_EQ(panel.rows.size(), 2u);
    // The reference "ref" (C-GT) numbers column 3 as its second base.
    EXPECT_EQ(panel.rows[0].at("position"), "1");
    EXPECT_EQ(panel.rows[0].at("reference_position"), "1");
    EXPECT_EQ(panel.rows[0].at("pairs_new"), "4");
    EXPECT_EQ(panel.rows[1].at("position"), "3");
    EXPECT_EQ(panel.rows[1].at("reference_position"), "2");
    EXPECT_EQ(panel.rows[1].at("reference_base"), "G");
    EXPECT_EQ(panel.rows[1].at("pairs_separated"), "5");
    EXPECT_EQ(panel.rows[1].at("share_separated"), "0.833333");
    EXPECT_EQ(panel.rows[1].at("Z_base"), "A");
    EXPECT_EQ(panel.rows[1].at("W_base"), "G");

    struct ErrorCase {
        Args args;
        std::string err;
    };
    const ErrorCase cases[] = {
        {{"--panel-from", "all", aln},
         "\nError: --panel-from and --panel-purity need --panel FILE\n"},
        {{"--panel", path, "--panel-from", "some", aln}, "\nUnknown panel candidates: some\n"},
        {{"--panel", path, "--panel-purity", "0", aln}, "\nWrong panel purity: 0\n"},
        {{"--panel", path, "--panel-purity", "1.5", aln}, "\nWrong panel purity: 1.5\n"},
        {{"--panel", path, "--panel-purity", "x", aln}, "\nWrong panel purity: x\n"},
        {{"--panel=", aln}, "\nError: --panel needs a file name\n"},
        {{"--panel", aln, aln}, "\nThe output file is the input file: " + aln + "\n"},
        {{"--panel", path, "-b", path, aln},
         "\nThe panel and another output are one file: " + path + "\n"},
    };
    for (const ErrorCase& c : cases) {
        const RunResult e = run(c.args);
        EXPECT_EQ(e.status, 1) << c.err;
        EXPECT_EQ(e.err, c.err);
    }
}

TEST(PanelCli, TheDocsShowTheRealPanel) {
    // README.md and docs/marquon.md show the panel of the bundled FASTA example as this command
    // writes it.
    const std::string path = scratch_dir() + "docs_panel.tsv";
    const RunResult r = run(Args{"-m", "lambdam", "-o", "tsv", "--panel", path} + kFasta);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string panel = slurp(path);
    ASSERT_FALSE(panel.empty());
    for (const char* doc : {"/../../README.md", "/../../docs/marquon.md"}) {
        const std::string text = slurp(kExamples + doc);
        EXPECT_NE(text.find("```\n" + panel + "```\n"), std::string::npos) << doc;
    }
    EXPECT_NE(r.err.find("\nPanel: 3 position(s) tell apart 6 of 6 pairs of groups"),
              std::string::npos);
}

}  // namespace
