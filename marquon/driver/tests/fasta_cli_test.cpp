// The program with FASTA and group-table input, the tab-separated report and the plot: the same
// results as the grouped format, messages of bad input, and the streams each output goes to.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

const std::string kExamples = MARQUON_EXAMPLES;

// The text with every occurrence of `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

using Args = std::vector<std::string>;

Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FastaCli, SameResultsAsTheGroupedFormat) {
    // example.fasta lists the groups interleaved; messy.fasta has CRLF line ends, lower and upper
    // case, U for T, descriptions after the ids and short lines, and its table comments and no
    // header; samples.tsv is a sample sheet whose "clade" column holds the groups.
    const std::string aln = kExamples + "/example.aln";
    struct Input {
        Args args;
        std::string fasta;
        std::vector<Args> forms;
    };
    const std::vector<Args> forms = {{}, {"-m", "lambdam"}, {"-m", "lambdam", "-o", "xml"}};
    const std::string messy = kData + "/messy.fasta";
    const Input inputs[] = {
        {{"--fasta", kExamples + "/example.fasta", "--groups", kExamples + "/example_groups.tsv"},
         kExamples + "/example.fasta",
         forms},
        {{"--fasta=" + messy, "--groups=" + kData + "/messy_groups.tsv"}, messy, {{"-o", "tsv"}}},
        {{"--fasta", messy, "--groups", kData + "/samples.tsv", "--group-column", "clade"},
         messy,
         {{"-m", "lambdam", "-o", "tsv"}}},
    };
    for (const Input& input : inputs) {
        for (const Args& form : input.forms) {
            const RunResult grouped = run(form + Args{aln});
            const RunResult fasta = run(form + input.args);
            const std::string what = input.args[1] + " " + (form.empty() ? "" : form.back());
            ASSERT_EQ(grouped.status, 0) << what;
            EXPECT_EQ(fasta.status, 0) << what;
            // Only the XML names its input.
            EXPECT_EQ(fasta.out, replaced(grouped.out, aln, input.fasta)) << what;
            EXPECT_EQ(fasta.err, grouped.err) << what;
        }
    }
    // The estimator's graph too.
    const std::string g1 = scratch_dir() + "grouped.graph", g2 = scratch_dir() + "fasta.graph";
    ASSERT_EQ(run({"-b", g1, aln}).status, 0);
    ASSERT_EQ(run(Args{"-b", g2} + inputs[1].args).status, 0);
    EXPECT_EQ(slurp(g2), slurp(g1));
    EXPECT_NE(slurp(g1), "");
}

struct ErrorCase {
    Args args;
    std::string err;
};

TEST(FastaCli, BadInputEndsWithItsMessage) {
    const ErrorCase cases[] = {
        {{"--fasta", "messy.fasta"},
         "\nError: --fasta needs --groups FILE (a table: sequence_id<TAB>group)"},
        {{"--groups", "messy_groups.tsv", "fixture.aln"},
         "\nError: --groups and --group-column need --fasta FILE (aligned FASTA)"},
        {{"--fasta", "messy.fasta", "--groups", "messy_groups.tsv", "fixture.aln"},
         "\nError: the alignment is given with --fasta; unexpected argument: fixture.aln"},
        {{"--fasta", "messy.fasta", "--groups", "samples.tsv", "--group-column="},
         "\nError: --group-column needs a column name"},
        {{"-o", "tsv", "--fasta", "none.fa", "--groups", "messy_groups.tsv"},
         "\nUnable to open the file: none.fa (no such file or folder)"},
        {{"-o", "tsv", "--fasta", "messy.fasta", "--groups", "none.tsv"},
         "\nUnable to open the file: none.tsv (no such file or folder)"},
        {{"-o", "tsv", "--fasta", "messy.fasta", "--groups", "samples.tsv", "--group-column",
          "family"},
         "\nError read_group_table(): samples.tsv line 1: no column 'family' in the header line "
         "(columns: 'id', 'lineage', 'clade', 'country')"},
        // The grouped format is not FASTA: its title line comes before any '>' line.
        {{"-o", "tsv", "--fasta", "fixture.aln", "--groups", "samples.tsv"},
         "\nError read_fasta(): fixture.aln line 1: sequence text before the first '>' header"},
        // The groups of messy.fasta, but its sequences are not those of fixture.aln's ids.
        {{"-o", "tsv", "--fasta", "messy.fasta", "--groups", "messy_groups.tsv", "--group-column",
          "clade"},
         "\nError read_group_table(): messy_groups.tsv line 3: no column 'clade' in the header "
         "line (columns: 'clade_1_6', 'Clade 1')"},
        {{"--fasta", "messy.fasta", "--groups", "messy_groups.tsv", "-o", "csv"},
         "\nUnknown output format: csv"},
        {{"-o", "tsv", "--plot", "/nonexistent-dir/p.svg", "--fasta", "messy.fasta", "--groups",
          "messy_groups.tsv"},
         "*\nUnable to open output file: /nonexistent-dir/p.svg (no such file or folder)"},
        // Refused before anything is read or written: no input is overwritten by an output.
        {{"-o", "tsv", "-p", "messy_groups.tsv", "--fasta", "messy.fasta", "--groups",
          "messy_groups.tsv"},
         "\nThe output file is the input file: messy_groups.tsv"},
        {{"-o", "tsv", "-p", "fixture.aln", "--plot", "p.svg", "fixture.aln"},
         "\nThe output file is the input file: fixture.aln"},
        {{"-o", "tsv", "-p", scratch_dir() + "r.svg", "--plot", scratch_dir() + "r.svg",
          "fixture.aln"},
         "\nThe plot and another output are one file: " + scratch_dir() + "r.svg"},
    };
    for (const ErrorCase& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        const std::string err = c.err + "\n";
        if (err[0] == '*') {
            const std::string tail = err.substr(1);
            ASSERT_GE(r.err.size(), tail.size()) << c.args[1];
            EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << c.args[1];
        } else {
            EXPECT_EQ(r.err, err) << c.args[1];
        }
        if (c.args[0] == "-o") {
            EXPECT_EQ(r.out, "") << c.args[1];  // nothing of a report
        }
    }
}

TEST(FastaCli, TsvProgressGoesToStandardError) {
    const RunResult r = run({"-t", "-o", "tsv", "-m", "lambdam", "fixture.aln"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("position\tstatistic\tp_value\t", 0), 0u);
    // Every line has the header's number of fields: no progress dots or "OK!" in between.
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    const auto fields = std::count(line.begin(), line.end(), '\t');
    int rows = 0;
    for (; std::getline(lines, line); ++rows)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), fields) << line;
    EXPECT_GT(rows, 0);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err.rfind("\nStarting progress indication:\n.", 0), 0u);
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\nOK!");
    // With -p the report goes to the file, unchanged.
    const std::string file = scratch_dir() + "report.tsv";
    ASSERT_EQ(run({"-t", "-o", "tsv", "-m", "lambdam", "-p", file, "fixture.aln"}).status, 0);
    EXPECT_EQ(slurp(file), r.out);
}

// Writes a file in the scratch folder and returns its path.
std::string scratch_file(const std::string& name, const std::string& text) {
    const std::string path = scratch_dir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The values of the named fields of every row of a tab-separated report, joined by '/'.
std::vector<std::string> tsv_fields(const std::string& report, const Args& names) {
    std::istringstream lines(report);
    std::string line;
    std::vector<std::string> header, rows;
    const auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        std::istringstream in(text);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (!text.empty() && text.back() == '\t') fields.emplace_back();
        return fields;
    };
    std::getline(lines, line);
    header = split(line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line);
        std::string row;
        for (const std::string& name : names) {
            const auto at = std::find(header.begin(), header.end(), name);
            row += (row.empty() ? "" : "/") +
                   (at == header.end() ? "?"
                                       : fields.at(static_cast<std::size_t>(at - header.begin())));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(FastaCli, ReferenceNumbersTheColumnsInBothInputForms) {
    // ref has a gap in column 2; every column splits the groups, so every one is scored.
    const std::string fasta =
        scratch_file("ref.fa", ">ref strain\nA-CGT\n>b\nAACGT\n>c\nCTAAC\n>d\nCTAAC\n");
    const std::string table = scratch_file("ref_groups.tsv", "ref\tX\nb\tX\nc\tY\nd\tY\n");
    const std::string grouped =
        scratch_file("ref.aln", "=X\n>ref strain\nA-CGT\n>b\nAACGT\n=Y\n>c\nCTAAC\n>d\nCTAAC\n");
    const std::vector<std::string> expected = {"1/1/A", "2//-", "3/2/C", "4/3/G", "5/4/T"};
    for (const Args& input : {Args{"--fasta", fasta, "--groups", table}, Args{grouped}}) {
        const RunResult r = run(Args{"-o", "tsv", "--reference", "ref"} + input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tsv_fields(r.out, {"position", "reference_position", "reference_base"}),
                  expected);
        const RunResult unknown = run(Args{"-o", "tsv", "--reference", "strain"} + input);
        EXPECT_EQ(unknown.status, 1);
        EXPECT_EQ(unknown.err, "\nError: no sequence has the reference id 'strain'\n");
        EXPECT_EQ(unknown.out, "");
    }
}

TEST(FastaCli, SampleSheetColumnTakenByDefaultIsNamed) {
    const RunResult sheet =
        run({"-o", "tsv", "--quiet", "--fasta", "messy.fasta", "--groups", "samples.tsv"});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.err, "\ngroups from column 'lineage', the second: 2 groups");
    // Named with --group-column, or a table of two columns: nothing to say.
    for (const Args& groups : {Args{"--groups", "samples.tsv", "--group-column", "lineage"},
                               Args{"--groups", "messy_groups.tsv"}}) {
        const RunResult r = run(Args{"-o", "tsv", "--quiet", "--fasta", "messy.fasta"} + groups);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << groups[1];
    }
}

TEST(FastaCli, ByteOrderMarksAreSkipped) {
    const std::string bom = "\xef\xbb\xbf";
    const std::string fasta = ">a\nACGT\n>b\nACGA\n>c\nTCGA\n>d\nTCGT\n";
    const std::string table = "a\tP\nb\tP\nc\tQ\nd\tQ\n";  // no header: its first row is data
    const std::string grouped = "=P\n>a\nACGT\n>b\nACGA\n=Q\n>c\nTCGA\n>d\nTCGT\n";
    const Args form = {"-o", "tsv", "--quiet", "-m", "lambdam"};
    const RunResult plain = run(form + Args{"--fasta", scratch_file("plain.fa", fasta), "--groups",
                                            scratch_file("plain.tsv", table)});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("\tP_counts\t"), std::string::npos);
    const RunResult marked = run(form + Args{"--fasta", scratch_file("bom.fa", bom + fasta),
                                             "--groups", scratch_file("bom.tsv", bom + table)});
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.out, plain.out);
    const RunResult aln = run(form + Args{scratch_file("bom.aln", bom + grouped)});
    EXPECT_EQ(aln.status, 0) << aln.err;
    EXPECT_EQ(aln.out, plain.out);
}

TEST(FastaCli, SheetsOfAWholeProjectAndOneGroup) {
    // A sheet listing samples the alignment does not hold is taken, the unused rows counted on
    // standard error, the report that of the exact table; a table that leaves one group, or a
    // grouped file of one group, is refused.
    const std::string fasta = kExamples + "/example.fasta";
    const std::string table = slurp(kExamples + "/example_groups.tsv");
    const std::string project =
        scratch_file("project.tsv", table + "other_1\tClade 9\nother_2\tClade 1\n");
    std::string one_group_table = "sequence_id\tgroup\n";
    for (const char* id : {"clade_1_1", "clade_2_1", "clade_3_1", "clade_4_1"})
        one_group_table += std::string(id) + "\tall\n";
    const std::string one_fasta = scratch_file(
        "one.fa", ">clade_1_1\nACGT\n>clade_2_1\nACGA\n>clade_3_1\nACGA\n>clade_4_1\nACGT\n");
    const std::string one_table = scratch_file("one.tsv", one_group_table);
    const std::string one_aln = scratch_file("one.aln", "=all\n>a\nACGT\n>b\nACGA\n");
    const RunResult exact =
        run({"-o", "tsv", "--fasta", fasta, "--groups", kExamples + "/example_groups.tsv"});
    ASSERT_EQ(exact.status, 0);
    const struct {
        Args args;
        int status;
        std::string err;  // the whole of standard error ("*": the exact run's after `note`)
        std::string note;
    } cases[] = {
        {{"-o", "tsv", "--fasta", fasta, "--groups", project},
         0,
         "*",
         "\n2 row(s) of " + project + " name no sequence of " + fasta + ": not used"},
        {{"--fasta", one_fasta, "--groups", one_table},
         1,
         "\nError: " + one_table + ": one group: nothing to tell apart\n",
         ""},
        {{"-o", "tsv", one_aln},
         1,
         "\nError: " + one_aln + ": one group: nothing to tell apart\n",
         ""},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        if (c.err == "*") {
            EXPECT_EQ(r.err, c.note + exact.err);
            EXPECT_EQ(r.out, exact.out);
        } else {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// The file compressed by zlib's own gzip writer, under a new name.
std::string gzip_copy(const std::string& from, const std::string& name) {
    const std::string text = slurp(from);
    const std::string path = scratch_dir() + name;
    gzFile out = gzopen(path.c_str(), "wb");
    if (out == nullptr) return std::string();
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    return path;
}

TEST(FastaCli, CompressedInputsGiveTheSameReports) {
    // Every input file may be gzip-compressed, recognised by its bytes whatever its name: the
    // reports and messages are those of the plain files, byte for byte.
    const std::string aln = kExamples + "/example.aln";
    const std::string fasta = kExamples + "/example.fasta";
    const std::string groups = kExamples + "/example_groups.tsv";
    const std::string aln_gz = gzip_copy(aln, "example.aln.gz");
    const std::string fasta_gz = gzip_copy(fasta, "example.fasta");  // no .gz in the name
    const std::string groups_gz = gzip_copy(groups, "groups.tsv.gz");
    const struct {
        Args plain, compressed;
    } cases[] = {
        {{"-o", "tsv", aln}, {"-o", "tsv", aln_gz}},
        {{"-m", "lambdam", aln}, {"-m", "lambdam", aln_gz}},
        {{"-o", "xml", "--fasta", fasta, "--groups", groups},
         {"-o", "xml", "--fasta", fasta_gz, "--groups", groups_gz}},
        {{"-o", "tsv", "--fasta", fasta, "--groups", groups},
         {"-o", "tsv", "--fasta", fasta, "--groups", groups_gz}},
    };
    for (const auto& c : cases) {
        const RunResult plain = run(c.plain);
        const RunResult compressed = run(c.compressed);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(compressed.status, 0) << compressed.err;
        // The reports name their input: the alignment argument, or the FASTA file.
        const auto input_of = [](const Args& args) {
            const auto at = std::find(args.begin(), args.end(), "--fasta");
            return at == args.end() ? args.back() : *(at + 1);
        };
        EXPECT_EQ(replaced(compressed.out, input_of(c.compressed), input_of(c.plain)), plain.out)
            << c.compressed.back();
        EXPECT_EQ(compressed.err, plain.err) << c.compressed.back();
    }
    // A damaged compressed file is a read error of that file.
    const std::string whole = slurp(aln_gz);
    const std::string cut = scratch_file("cut.aln.gz", whole.substr(0, whole.size() / 2));
    const RunResult r = run({"-o", "tsv", cut});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nUnable to read the file: " + cut + "\n");
}

TEST(FastaCli, MoreThanAHundredGroups) {
    // 101 groups of two sequences (202 in all), in both input forms: every sequence is counted
    // (the sequences field is 202 in every column), no warning about groups, and both forms give
    // one report.
    std::string fasta, table = "id\tgroup\n", grouped;
    for (int g = 0; g <= 100; ++g) {
        grouped += "=g" + std::to_string(g) + "\n";
        for (int s = 0; s < 2; ++s) {
            const std::string id = "s" + std::to_string(g) + "_" + std::to_string(s);
            // Every group holds one of each letter: no signal, so the draws stop early.
            const std::string residues = std::string(1, "ac"[s]) + "a" + "cg"[(g + s) % 2];
            fasta += ">" + id + "\n" + residues + "\n";
            table += id + "\tg" + std::to_string(g) + "\n";
            grouped += ">" + id + "\n" + residues + "\n";
        }
    }
    const std::string fa = scratch_file("many.fa", fasta), tsv = scratch_file("many.tsv", table);
    const std::string aln = scratch_file("many.aln", grouped);
    for (const char* model : {"mutinfo", "lambdam"}) {
        const Args form = {"-m", model, "-o", "tsv", "--quiet", "--null", "hypergeometric"};
        const RunResult from_aln = run(form + Args{aln});
        const RunResult from_fasta = run(form + Args{"--fasta", fa, "--groups", tsv});
        ASSERT_EQ(from_aln.status, 0) << from_aln.err;
        EXPECT_EQ(from_fasta.status, 0) << from_fasta.err;
        EXPECT_EQ(from_aln.err.find("groups"), std::string::npos) << from_aln.err;
        EXPECT_EQ(from_fasta.out, from_aln.out) << model;
        // Columns 1 and 3 vary (column 2 is all a): each counts all 202 sequences.
        EXPECT_EQ(tsv_fields(from_aln.out, {"position", "sequences"}),
                  (std::vector<std::string>{"1/202", "3/202"}))
            << model;
    }
}

TEST(FastaCli, IdsInMessagesArePrintable) {
    using namespace std::string_literals;
    const std::string id = "a\x1b[2J\xff\0z"s;         // a screen-clearing escape, 0xFF and NUL
    const std::string shown = "a\\x1b[2J\\xff\\x00z";  // as the message prints it
    struct Case {
        std::string fasta_text, table_text, err;
    };
    const Case cases[] = {
        {">" + id + "\nAC\n>" + id + "\nAG\n", "",
         "\nError read_fasta(): F line 3: duplicate sequence id '" + shown + "' (first at line 1)"},
        {">b\nAC\n>c\nAG\n>" + id + "\nAT\n", "b\tX\nc\tY\n",
         "\nError read_group_table(): G: 1 sequence(s) of F missing from the group table: '" +
             shown + "'"},
        {">b\nAC\n>c\nA\xc3\xa9\n", "b\tX\nc\tY\n",
         "\nError read_fasta(): F line 4: sequence 'c' has '\\xc3' at position 2, which is not a "
         "base, an IUPAC code or a gap (- or .)"},
    };
    for (const Case& c : cases) {
        const std::string f = scratch_file("ids_case.fa", c.fasta_text);
        const std::string g = scratch_file("ids_case.tsv", c.table_text);
        const RunResult r = run({"-o", "tsv", "--fasta", f, "--groups", g});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, replaced(replaced(c.err, " F", " " + f), " G", " " + g) + "\n");
    }
}

TEST(FastaCli, ValidateWarnsAboutGroupedInput) {
    // Lengths 5, 3, 3 (the '?' takes no position): one differs from the most common; group A
    // opened twice; one '?'.
    const std::string path = scratch_dir() + "loose.aln";
    std::ofstream(path) << "=A\n>s1\nacgta\n=B\n>s2\nac?t\n=A\n>s3\nacg\n";
    const RunResult plain = run({"-o", "tsv", path});
    const RunResult checked = run({"-o", "tsv", "--validate", path});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, plain.out);
    EXPECT_EQ(checked.err,
              "\nWarning: 1 of 3 sequences differ in length from the most common 3 positions "
              "(shortest 3, longest 5); positions past the end of a sequence are read as its "
              "terminal gaps"
              "\nWarning: 1 group name(s) open more than one group ('A'): each '=' line starts a "
              "new group, so a group's sequences must stand together"
              "\nWarning: 1 '?' inside sequences skipped without taking a position, which shifts "
              "the rest of those sequences; write gaps as '-' and unknown bases as 'n'" +
                  plain.err);
}

}  // namespace
