/*
 * Reads an aligned FASTA file and a tab-separated group table, checks both, and turns them into
 * one text in which each group is a '=' name line followed by its sequences in FASTA form.
 * fasta_groups_text fixes the order: read_fasta first yields records with unique ids and equal
 * lengths, then read_group_table uses those records to map each one to a group number, and
 * grouped_text writes the result. Every problem found is thrown as EFatalError naming the file
 * and, where it applies, the line, so no partial result is returned.
 */
#include "alignment/fasta_groups.h"

#include <cctype>
#include <fstream>
#include <map>
#include <unordered_map>

#include "alignment/aln_col_info.h"
#include "alignment/char_classes.h"
#include "common/input_file.h"
#include "common/text.h"

namespace {

// At most this many ids are named in one message.
constexpr std::size_t kNamedIds = 10;

// The items joined by ", ", at most kNamedIds of them, then " and 4 more".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    // With 12 items this names the first 10 and then appends " and 2 more".
    for (std::size_t i = 0; i < items.size() && i < kNamedIds; ++i) {
        if (i > 0) text += ", ";
        text += items[i];
    }
    if (items.size() > kNamedIds)
        text += " and " + std::to_string(items.size() - kNamedIds) + " more";
    return text;
}

std::string quoted(const std::string& id) { return "'" + id + "'"; }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text without white space at either end.
std::string trimmed(const std::string& text) {
    // Text made only of white space comes back empty.
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Reads the next line without its line end (LF or CRLF); false at the end of the input.
bool next_line(std::istream& in, std::string& line, int& number) {
    // getline drops the LF; a CR left before it is removed here so CRLF and LF files read alike.
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The counter is bumped before the check, so only the first line of the input is passed to
    // skip_byte_order_mark.
    if (++number == 1) skip_byte_order_mark(line);
    return true;
}

// A letter or gap allowed in an aligned sequence: base, U, IUPAC code, '-' or '.'.
bool sequence_char(char c) {
    // Lowering first lets upper-case letters pass, since char_class and other_code match
    // lower-case characters only; 'u' and '.' are accepted separately because neither is a
    // character class.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == 'u' || lower == '.' || char_class(lower) >= 0 || other_code(lower);
}

// Tab-separated fields of a line, each without surrounding white space.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // With no tab, substr(start, npos) takes the rest of the line, so a line without tabs
        // yields one field and a trailing tab yields an empty last field: "id\tgrp\t" gives "id",
        // "grp", "".
        fields.push_back(trimmed(line.substr(start, tab == std::string::npos ? tab : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// Refuses a line holding a carriage return that is no part of a CRLF line end: a file whose
// lines end in carriage returns alone reads as one long line.
void refuse_lone_carriage_returns(const std::string& line, const std::string& at_line) {
    // next_line already removed a final CR, so any CR still present lies inside the line.
    if (line.find('\r') != std::string::npos)
        throw EFatalError(at_line +
                          "lines end in carriage returns alone; write the file with LF or CRLF "
                          "line ends");
}

[[noreturn]] void unreadable(const std::string& name) {
    throw EFatalError("\nUnable to read the file: " + name);
}

}  // namespace

std::vector<TFastaRecord> read_fasta(std::istream& in, const std::string& name) {
    const std::string where = "\nError read_fasta(): " + name;
    std::vector<TFastaRecord> records;
    std::unordered_map<std::string, int> header_line;  // id -> line of its header
    std::string line;
    int number = 0;
    while (next_line(in, line, number)) {
        std::size_t i = 0;
        while (i < line.size() && is_space(line[i])) ++i;
        // Lines of white space only are skipped before any check, wherever they occur.
        if (i == line.size()) continue;
        const std::string at_line = where + " line " + std::to_string(number) + ": ";
        refuse_lone_carriage_returns(line, at_line);
        if (line[i] == '>') {
            // The id is the first word after '>', leading blanks allowed; the rest of the header
            // is ignored, so "> s1 liver" gives the id "s1".
            std::size_t begin = i + 1;
            while (begin < line.size() && is_space(line[begin])) ++begin;
            std::size_t end = begin;
            while (end < line.size() && !is_space(line[end])) ++end;
            TFastaRecord record;
            record.id = line.substr(begin, end - begin);
            record.line = number;
            if (record.id.empty())
                throw EFatalError(at_line + "a '>' header without a sequence id");
            // emplace keeps the first line number on a clash, which is why the message can point
            // back to the first header.
            const auto seen = header_line.emplace(record.id, number);
            if (!seen.second)
                throw EFatalError(at_line + "duplicate sequence id '" + record.id +
                                  "' (first at line " + std::to_string(seen.first->second) + ")");
            records.push_back(std::move(record));
            continue;
        }
        if (records.empty())
            throw EFatalError(at_line + "sequence text before the first '>' header");
        TFastaRecord& record = records.back();
        // Sequence text may span several lines; white space inside it is skipped and the residues
        // append to the most recent header's record.
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (is_space(c)) continue;
            // The position reported is 1-based and counts the residues of this record so far,
            // across all its lines.
            if (!sequence_char(c))
                throw EFatalError(at_line + "sequence '" + record.id + "' has " + "'" +
                                  printable(c) + "'" + " at position " +
                                  std::to_string(record.residues.size() + 1) +
                                  ", which is not a base, an IUPAC code or a gap (- or .)");
            // Case is kept; only u and U are rewritten, to t and T, while '.' stays as it is.
            record.residues.push_back(c == 'u' ? 't' : c == 'U' ? 'T' : c);
        }
    }
    // bad() marks a failed read, as distinct from the normal end of input that also stops getline.
    if (in.bad()) unreadable(name);
    if (records.empty()) throw EFatalError(where + ": no sequences (no line begins with '>')");

    // Unequal lengths: name every sequence whose length differs from the most common one.
    std::map<std::size_t, std::size_t> lengths;  // length -> number of sequences
    for (const TFastaRecord& record : records) ++lengths[record.residues.size()];
    if (lengths.size() > 1) {
        std::size_t common = 0, most = 0;
        // The map runs in ascending length and only a strictly larger count replaces the choice,
        // so on a tie the shorter length counts as common: three sequences of 98 and three of 100
        // make 98 common and list the three of length 100.
        for (const auto& entry : lengths)
            if (entry.second > most) {
                most = entry.second;
                common = entry.first;
            }
        std::vector<std::string> odd;
        for (const TFastaRecord& record : records)
            if (record.residues.size() != common)
                odd.push_back(quoted(record.id) + " has " + std::to_string(record.residues.size()));
        throw EFatalError(where + ": sequences of unequal length: " + std::to_string(most) +
                          " of " + std::to_string(records.size()) + " have " +
                          std::to_string(common) + " positions, but " + listed(odd));
    }
    return records;
}

TGrouping read_group_table(std::istream& in, const std::string& name, const std::string& column,
                           const std::vector<TFastaRecord>& records,
                           const std::string& fasta_name) {
    const std::string where = "\nError read_group_table(): " + name;
    std::unordered_map<std::string, std::size_t> record_of;  // FASTA id -> record index
    for (std::size_t r = 0; r < records.size(); ++r) record_of.emplace(records[r].id, r);

    TGrouping grouping;
    // -1 marks a record that no row has assigned yet; the check after the loop relies on it.
    grouping.group_of.assign(records.size(), -1);
    std::unordered_map<std::string, int> group_number;  // group name -> number
    std::unordered_map<std::string, int> row_line;      // id -> line of its row
    // Without a header, or with a header but no --group-column, the group is the second field.
    std::size_t key = 1;                                // field holding the group
    std::string key_name = "group";                     // its name in messages
    bool first = true;
    std::string line;
    int number = 0;
    while (next_line(in, line, number)) {
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const std::vector<std::string> fields = fields_of(line);
        const std::string at_line = where + " line " + std::to_string(number) + ": ";
        refuse_lone_carriage_returns(line, at_line);
        if (first) {
            first = false;
            // A header line: always with --group-column, else when its first field is no sequence
            // id.
            if (!column.empty() || record_of.count(fields[0]) == 0) {
                if (column.empty()) {
                    if (fields.size() < 2)
                        throw EFatalError(at_line + "the header line has no second column");
                } else {
                    key = 0;
                    while (key < fields.size() && fields[key] != column) ++key;
                    if (key == fields.size()) {
                        std::vector<std::string> names;
                        for (const std::string& field : fields) names.push_back(quoted(field));
                        throw EFatalError(at_line + "no column '" + column +
                                          "' in the header line (columns: " + listed(names) + ")");
                    }
                }
                key_name = fields[key];
                grouping.column = key_name;
                // Set only when the column was chosen by default from a header with more than two
                // fields, so that fasta_groups_text can tell which column was used.
                grouping.column_by_default = column.empty() && fields.size() > 2;
                continue;
            }
        }
        if (fields.size() < 2)
            throw EFatalError(at_line + "expected a sequence id, a tab and a group");
        const std::string& id = fields[0];
        if (id.empty()) throw EFatalError(at_line + "a row without a sequence id");
        // A row too short to reach the key column is refused the same way as one whose value there
        // is empty.
        if (fields.size() <= key || fields[key].empty())
            throw EFatalError(at_line + "sequence " + quoted(id) + " has no value in column " +
                              quoted(key_name));
        const std::string& group = fields[key];
        // grouped_text writes each group as a line starting with '=', so a name beginning with '='
        // is refused.
        if (group[0] == '=')
            throw EFatalError(at_line + "group name " + quoted(group) + " begins with '='");
        // Duplicates are checked before matching against the FASTA ids, so even rows that name no
        // sequence must be unique.
        const auto seen = row_line.emplace(id, number);
        if (!seen.second)
            throw EFatalError(at_line + "duplicate id " + quoted(id) + " (first at line " +
                              std::to_string(seen.first->second) + ")");
        const auto record = record_of.find(id);
        if (record == record_of.end()) {
            ++grouping.unused_rows;  // a sheet of the whole project names more samples
            continue;
        }
        // Group numbers follow the order in which names first appear among used rows, and names[g]
        // is the name of group g: rows A→x, B→y, C→x give x=0, y=1.
        const auto known = group_number.emplace(group, static_cast<int>(grouping.names.size()));
        if (known.second) grouping.names.push_back(group);
        grouping.group_of[record->second] = known.first->second;
    }
    if (in.bad()) unreadable(name);

    // Every FASTA record must have a row; extra rows are only counted, but a missing one is fatal.
    std::vector<std::string> missing;
    for (std::size_t r = 0; r < records.size(); ++r)
        if (grouping.group_of[r] < 0) missing.push_back(quoted(records[r].id));
    if (!missing.empty())
        throw EFatalError(where + ": " + std::to_string(missing.size()) + " sequence(s) of " +
                          fasta_name + " missing from the group table: " + listed(missing));
    return grouping;
}

std::string grouped_text(const std::vector<TFastaRecord>& records, const TGrouping& grouping) {
    std::size_t size = 0;
    for (const TFastaRecord& record : records)
        size += record.id.size() + record.residues.size() + 3;
    std::string text;
    text.reserve(size + 64 * grouping.names.size());
    // Groups come out in number order and, within a group, sequences in FASTA order; each record
    // appears exactly once since it has one group number.
    for (std::size_t g = 0; g < grouping.names.size(); ++g) {
        text += "=" + grouping.names[g] + "\n";
        for (std::size_t r = 0; r < records.size(); ++r)
            if (grouping.group_of[r] == static_cast<int>(g))
                text += ">" + records[r].id + "\n" + records[r].residues + "\n";
    }
    return text;
}

std::string fasta_groups_text(const std::string& fasta_file, const std::string& groups_file,
                              const std::string& column, std::ostream& notes) {
    // Either file may be gzip-compressed.
    TInputFile fasta_in(fasta_file);
    // The stream reads through the TInputFile's buffer, so fasta_in must stay alive while the
    // stream is used, as it does within this function.
    std::istream fasta(&fasta_in.buffer());
    const std::vector<TFastaRecord> records = read_fasta(fasta, fasta_file);
    TInputFile groups_in(groups_file);
    std::istream groups(&groups_in.buffer());
    // The FASTA records must be read first, because the group table is matched against their ids.
    const TGrouping grouping = read_group_table(groups, groups_file, column, records, fasta_file);
    // Unused rows and a default column choice are only noted, never fatal.
    if (grouping.unused_rows > 0)
        notes << "\n"
              << grouping.unused_rows << " row(s) of " << printable_text(groups_file)
              << " name no sequence of " << printable_text(fasta_file) << ": not used";
    if (grouping.column_by_default)
        notes << "\ngroups from column " << quoted(printable_text(grouping.column))
              << ", the second: " << grouping.names.size() << " groups";
    return grouped_text(records, grouping);
}
