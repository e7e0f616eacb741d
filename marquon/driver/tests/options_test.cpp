// The command line as data: defaults, and the manual page against the option table.
#include "driver/options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

// Parses the arguments after the program name.
TCommandLine parse(std::vector<std::string> args) {
    // The program name fills argv[0], so the given arguments start at argv[1], as they would on a
    // real command line.
    args.insert(args.begin(), "marquon");
    std::vector<char*> argv;
    // &a[0] is a writable pointer into each string of args, which this function owns and keeps
    // alive until parse_options returns.
    for (std::string& a : args) argv.push_back(&a[0]);
    // The list ends with a null pointer after the last argument, as a real argv does.
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(args.size()), argv.data());
}

TEST(Options, DefaultsAndTheirSpelledOutValues) {
    const TRunSettings plain = parse({"in.aln"}).settings;
    EXPECT_EQ(plain.seed, 1u);
    EXPECT_FALSE(plain.bh_cutoff);
    EXPECT_EQ(plain.jobs, 0u);  // one per core, chosen by the run
    // A bare "bh" takes the level 0.05, while "--cutoff=bh:0.2" below sets the level after the
    // colon.
    const TRunSettings bh = parse({"--cutoff", "bh", "in.aln"}).settings;
    EXPECT_TRUE(bh.bh_cutoff);
    EXPECT_EQ(bh.bh_level, 0.05);
    const TRunSettings spelled = parse({"--cutoff=bh:0.2", "--seed", "9", "--jobs", "3",
                                        "--reference", "r", "--quiet", "in.aln"})
                                     .settings;
    EXPECT_EQ(spelled.bh_level, 0.2);
    EXPECT_EQ(spelled.seed, 9u);
    EXPECT_EQ(spelled.jobs, 3u);
    EXPECT_EQ(spelled.reference_id, "r");
    EXPECT_TRUE(spelled.quiet);
    // --version decides the action even beside the unknown "-x", and no arguments at all ask for
    // help.
    EXPECT_EQ(parse({"--version", "-x"}).action, TCommandLine::TAction::Version);
    EXPECT_EQ(parse({}).action, TCommandLine::TAction::Help);
    // Two exception types are told apart: a plot name not ending in .svg and an empty --reference
    // are fatal errors, while a value -m does not take is a usage error.
    EXPECT_THROW(parse({"--plot", "p.png", "in.aln"}), EFatalError);
    EXPECT_THROW(parse({"--reference=", "in.aln"}), EFatalError);
    EXPECT_THROW(parse({"-m", "x", "in.aln"}), EUsageError);
}

TEST(Options, OptionsThatDoNothingAreNamed) {
    const std::string uniform =
        " does nothing under the uniform null (it is one stream of random "
        "tables, drawn in full)";
    const std::string reference =
        "\nWarning: --reference does nothing here: it numbers the columns of the tab-separated "
        "report (-o tsv) and of the plot (--plot)";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> warnings;
    } cases[] = {
        {{"--reference", "r", "in.aln"}, {reference}},
        {{"--reference", "r", "-o", "xml", "in.aln"}, {reference}},
        {{"--reference", "r", "-m", "lambdam", "in.aln"}, {reference}},
        {{"--reference", "r", "-o", "tsv", "in.aln"}, {}},
        {{"--reference", "r", "--plot", "p.svg", "in.aln"}, {}},
        {{"--seed", "3", "--stop-after", "2", "in.aln"},
         {"\nWarning: --seed" + uniform, "\nWarning: --stop-after" + uniform}},
        {{"--jobs", "2", "--null", "uniform", "in.aln"}, {"\nWarning: --jobs" + uniform}},
        {{"--seed", "3", "--jobs", "2", "--stop-after", "2", "--null", "hypergeometric", "in.aln"},
         {}},
        {{"--validate", "--fasta", "a.fasta", "--groups", "g.tsv"},
         {"\nWarning: --validate does nothing with --fasta: it checks the grouped format, and "
          "FASTA input is checked as it is read"}},
        {{"--validate", "in.aln"}, {}},
    };
    // Warnings must match in full and in order; the first argument tags a failing case.
    for (const auto& c : cases) EXPECT_EQ(parse(c.args).warnings, c.warnings) << c.args[0];
}

TEST(Options, ManualPageDescribesEveryOption) {
    const std::string manual = slurp(MARQUON_MANUAL);
    ASSERT_FALSE(manual.empty());
    int rows = 0;
    // The option table ends at a row whose name is null; rows counts every row before it.
    for (const cli::option* row = long_options(); row->name != nullptr; ++row, ++rows) {
        std::string name = row->name;
        std::string roff;  // roff writes '-' as "\-"
        // Each '-' inside a name becomes "\-", so "stop-after" is searched for as
        // "\-\-stop\-after".
        for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find("\\-\\-" + roff), std::string::npos) << name;
        // A val below 256 is the option's one-character short form, which the manual must pair
        // with the long name as ".BR \-c ", " \-\-name".
        if (row->val < 256) {
            EXPECT_NE(manual.find(std::string(".BR \\-") + static_cast<char>(row->val) +
                                  " \", \" \\-\\-" + roff),
                      std::string::npos)
                << name;
        }
    }
    // The floor stops an empty table, which would check nothing, from passing.
    EXPECT_GE(rows, 18);
}

}  // namespace
