#pragma once
// Aligned FASTA plus a group table (or sample sheet), turned into the grouped alignment text.

#include <istream>
#include <ostream>
#include <cstddef>
#include <string>
#include <vector>

#include "common/errors.h"

// One aligned sequence: its id (first word of the header) and its bases and gaps, U read as T.
struct TFastaRecord {
    std::string id;        // first word of the '>' line
    std::string residues;  // letters and gaps as written (white space removed; U, u as T, t)
    int line = 0;          // 1-based line of the header
};

// The grouping of the sequences: group names in order of first appearance, one group per record.
struct TGrouping {
    std::vector<std::string> names;  // group names, in order of first appearance in the table
    std::vector<int> group_of;       // group number of each FASTA record, in FASTA order
    std::string column;              // the header's name of the column read, empty without header
    bool column_by_default = false;  // a sample sheet (more than two columns) read at its second
    std::size_t unused_rows = 0;     // rows naming no FASTA record (a sheet of a whole project)
};

// Reads aligned FASTA (any line length, CRLF, any case); throws EFatalError naming ids and
// 1-based positions for bad characters, duplicate ids and unequal lengths, and for lines ending
// in carriage returns alone.
std::vector<TFastaRecord> read_fasta(std::istream& in, const std::string& name);

// Reads a tab-separated group table (id, group; header optional; '#' comments) or a sample sheet
// (header line, id first) and groups the FASTA records by `column` (empty: the second column);
// rows naming no record are counted and left out (groups come from the rows used); throws
// EFatalError naming the records missing from the table, for duplicates, malformed lines and
// lines ending in carriage returns alone.
TGrouping read_group_table(std::istream& in, const std::string& name, const std::string& column,
                           const std::vector<TFastaRecord>& records, const std::string& fasta_name);

// The grouped alignment text ('=' group lines, '>' sequence lines) of the grouped records: groups
// in table order, sequences in FASTA order within a group.
std::string grouped_text(const std::vector<TFastaRecord>& records, const TGrouping& grouping);

// Opens and reads both files and returns the grouped alignment text; says on `notes` how many
// table rows were not used, and which column gave the groups when a sample sheet's second
// column was taken by default; throws
// EFatalError.
std::string fasta_groups_text(const std::string& fasta_file, const std::string& groups_file,
                              const std::string& column, std::ostream& notes);
