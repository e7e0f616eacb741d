// FASTA and group-table input: the messages of bad input, and the grouped text of good input.
#include "alignment/fasta_groups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/multi_align.h"

namespace {

std::vector<TFastaRecord> fasta(const std::string& text) {
    std::istringstream in(text);
    return read_fasta(in, "in.fa");
}

// The grouped text of a FASTA text and a group-table text, or the error message.
std::string convert(const std::string& fasta_text, const std::string& table,
                    const std::string& column = "") {
    try {
        const std::vector<TFastaRecord> records = fasta(fasta_text);
        std::istringstream in(table);
        return grouped_text(records, read_group_table(in, "g.tsv", column, records, "in.fa"));
    } catch (const EFatalError& error) {
        return error.what();
    }
}

const char* const kTwo = ">a\nAC\n>b\nAG\n";

struct BadInput {
    std::string fasta, table, column, message;
};

TEST(FastaGroups, BadInputsNameIdsAndPositions) {
    const std::string f = "\nError read_fasta(): in.fa";
    const std::string g = "\nError read_group_table(): g.tsv";
    const BadInput cases[] = {
        {"", "a\tx\n", "", f + ": no sequences (no line begins with '>')"},
        {"ACGT\n>a\nACGT\n", "", "", f + " line 1: sequence text before the first '>' header"},
        {">a\nAC\n> \nAC\n", "", "", f + " line 3: a '>' header without a sequence id"},
        {">a x\nAC\n>b\nAC\n>a y\nAC\n", "", "",
         f + " line 5: duplicate sequence id 'a' (first at line 1)"},
        // Positions count bases and gaps, 1-based, across lines; white space does not count.
        {">a\nAC-\n>b\nA C\nG?T\n", "", "",
         f + " line 5: sequence 'b' has '?' at position 4, which is not a base, an IUPAC code or a "
             "gap (- or .)"},
        {">a\nAC~T\n", "", "",
         f + " line 2: sequence 'a' has '~' at position 3, which is not a base, an IUPAC code or a "
             "gap (- or .)"},
        {">a\nA\x01\n", "", "",
         f + " line 2: sequence 'a' has '\\x01' at position 2, which is not a base, an IUPAC code "
             "or "
             "a gap (- or .)"},
        {">a\nACG*\n", "", "",
         f + " line 2: sequence 'a' has '*' at position 4, which is not a base, an IUPAC code or a "
             "gap (- or .)"},
        {">a\nACGT\n>b\nACG\n>c\nACGT\n>d\nAC-TT\n", "", "",
         f + ": sequences of unequal length: 2 of 4 have 4 positions, but 'b' has 3, 'd' has 5"},
        // Group tables.
        {kTwo, "a\tx\n", "", g + ": 1 sequence(s) of in.fa missing from the group table: 'b'"},
        // Rows naming no sequence are left out; sequences missing from the table stay an error.
        {kTwo, "a\tx\nq\tx\n", "",
         g + ": 1 sequence(s) of in.fa missing from the group table: 'b'"},
        // Lines ending in carriage returns alone read as one line: said so.
        {">a\rAC\r>b\rAC\r", "a\tx\nb\ty\n", "",
         f + " line 1: lines end in carriage returns alone; write the file with LF or CRLF line "
             "ends"},
        {kTwo, "a\tx\rb\ty\r", "",
         g + " line 1: lines end in carriage returns alone; write the file with LF or CRLF line "
             "ends"},
        {kTwo, "a\tx\nb\ty\na\tx\n", "", g + " line 3: duplicate id 'a' (first at line 1)"},
        {kTwo, "# comment\na\tx\nb x\n", "",
         g + " line 3: expected a sequence id, a tab and a group"},
        {kTwo, "a\tx\nb\t \n", "", g + " line 2: sequence 'b' has no value in column 'group'"},
        {kTwo, "a\t=x\nb\ty\n", "", g + " line 1: group name '=x' begins with '='"},
        {kTwo, "id\torder\tcountry\na\tx\tPeru\nb\ty\n", "country",
         g + " line 3: sequence 'b' has no value in column 'country'"},
        {kTwo, "id\torder\na\tx\nb\ty\n", "family",
         g + " line 1: no column 'family' in the header line (columns: 'id', 'order')"},
        {kTwo, "sequence\na\tx\n", "", g + " line 1: the header line has no second column"},
    };
    for (const BadInput& c : cases)
        EXPECT_EQ(convert(c.fasta, c.table, c.column), c.message) << c.fasta << "|" << c.table;
}

TEST(FastaGroups, MoreThanAHundredGroupsAreKept) {
    // 101 groups of one sequence each: every group and sequence reaches the grouped text.
    std::string text, table, expected;
    for (int i = 0; i <= 100; ++i) {
        const std::string n = std::to_string(i);
        text += ">s" + n + "\nAC\n";
        table += "s" + n + "\tg" + n + "\n";
        expected += "=g" + n + "\n>s" + n + "\nAC\n";
    }
    EXPECT_EQ(convert(text, table), expected);
}

TEST(FastaGroups, GroupedTextOfGoodInput) {
    // CRLF, lower case, any line length, descriptions after the id, U read as T, groups not
    // contiguous in the FASTA file: groups come in table order, sequences in FASTA order.
    const std::string in =
        ">s1 first one\r\nacg\r\nU-\r\n>s2\r\nAAGTT\r\n\r\n>s3 x\r\nuu.GN\r\n>s4\r\nRYKMS\r\n";
    const std::string expected = "=beta\n>s2\nAAGTT\n>s3\ntt.GN\n=alpha\n>s1\nacgT-\n>s4\nRYKMS\n";
    // Two-column table with and without a header line, comments, blank lines, CRLF.
    EXPECT_EQ(convert(in, "s3\tbeta\r\n# note\r\n\r\ns1\talpha\r\ns2\tbeta\r\ns4\talpha\r\n"),
              expected);
    EXPECT_EQ(convert(in, "sequence_id\tclade\ns2\tbeta\ns1\talpha\ns3\tbeta\ns4\talpha\n"),
              expected);
    // A sample sheet: the column chosen by name; fields trimmed; extra fields ignored.
    const std::string sheet =
        "id\torder\tcountry\ns4\tx\tPeru \ns1\ty\tChile\ns2\tx\t Peru\ns3\tx\tPeru\tnote\n";
    EXPECT_EQ(convert(in, sheet, "country"),
              "=Peru\n>s2\nAAGTT\n>s3\ntt.GN\n>s4\nRYKMS\n=Chile\n>s1\nacgT-\n");
    EXPECT_EQ(convert(in, sheet), "=x\n>s2\nAAGTT\n>s3\ntt.GN\n>s4\nRYKMS\n=y\n>s1\nacgT-\n");
}

// Every count of every column, with the group names and sizes, of an alignment.
std::string counts_of(const MultiAlign& aln) {
    std::ostringstream text;
    for (int g = 0; g < aln.group_count(); ++g)
        text << "=" << aln.group_name(g) << " " << aln.group_size(g) << "\n";
    for (unsigned i = 0; i < aln.length(); ++i) {
        const AlnColInfo* column = aln.column(i);
        text << column->position() << ":";
        for (int g = 0; g < aln.group_count(); ++g)
            for (int cls = 0; cls < 12; ++cls) text << " " << column->count(cls, g);
        text << "\n";
    }
    return text.str();
}

TEST(FastaGroups, BundledExampleGivesTheGroupedAlignment) {
    // example.fasta and example_groups.tsv were written from example.aln by grouped_to_fasta.py,
    // with the groups interleaved; converted back they must give the same alignment.
    const char* root = std::getenv("MV_TEST_DATA");
    ASSERT_NE(root, nullptr);
    const std::string dir = std::string(root) + "/marquon/examples/";
    const std::string text =
        fasta_groups_text(dir + "example.fasta", dir + "example_groups.tsv", "", std::cerr);
    std::istringstream converted(text);
    const MultiAlign original(dir + "example.aln");
    const MultiAlign from_fasta(converted, "example.fasta", std::cerr);
    EXPECT_EQ(from_fasta.group_count(), 4);
    EXPECT_EQ(counts_of(from_fasta), counts_of(original));
}

TEST(FastaGroups, MissingFilesAreNamed) {
    EXPECT_THROW(
        {
            try {
                fasta_groups_text("/nonexistent/x.fa", "/nonexistent/g.tsv", "", std::cerr);
            } catch (const EFatalError& error) {
                EXPECT_STREQ(
                    error.what(),
                    "\nUnable to open the file: /nonexistent/x.fa (no such file or folder)");
                throw;
            }
        },
        EFatalError);
}

}  // namespace
