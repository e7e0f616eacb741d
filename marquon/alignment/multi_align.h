#pragma once
// The grouped multiple alignment read from marquon's input.

#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/column_table.h"

class MultiAlign {
  public:
    // Reads, trims and checks the alignment file; EFatalError when it cannot be opened or read
    // or holds no alignment. Warnings about characters go to `warnings`. With a reference id,
    // the letters and gaps of the one sequence of that id (the first word of its '>' line) are
    // kept; EFatalError when no sequence or more than one has it.
    MultiAlign(const std::string& file_name, std::ostream& warnings,
               const std::string& reference = std::string());
    // Same, with warnings on standard error.
    explicit MultiAlign(const std::string& file_name);
    // Reads the alignment text from a stream; `name` stands for it in read-error messages.
    MultiAlign(std::istream& in, const std::string& name, std::ostream& warnings,
               const std::string& reference = std::string());

    // Number of groups.
    int group_count() const { return static_cast<int>(groups_.size()); }
    // Number of columns after trimming.
    unsigned length() const { return static_cast<unsigned>(columns_.size()); }
    // Name of a group, empty when the number is out of range.
    std::string group_name(int group) const;
    // Number of sequences of a group, 0 when the number is out of range.
    int group_size(int group) const;
    // Column record of index i (0 to length()-1), null when out of range.
    AlnColInfo* column(unsigned i) const;
    // Contingency table of column i; an empty table when i >= length().
    ColumnTable column_table(unsigned i) const;
    // True when a reference sequence was asked for (and found).
    bool has_reference() const { return !reference_id_.empty(); }
    // The reference sequence by file position: lower-case letters and '-' for gaps; positions
    // beyond its end are not held.
    const std::string& reference_residues() const { return reference_; }

    // What the format lets pass without a word: sequence lengths and skipped '?' and '~'.
    struct TFormatNotes {
        std::vector<unsigned> lengths;    // positions (letters and gaps) of each sequence, in order
        unsigned long long question = 0;  // '?' characters inside sequences, skipped
        unsigned long long tilde = 0;     // '~' characters inside sequences, skipped
    };
    // The notes gathered while reading.
    const TFormatNotes& format_notes() const { return notes_; }

  private:
    struct Group {
        std::string name;
        int sequences;
    };
    void read(std::streambuf& in, std::ostream& warnings);
    void record(unsigned pos, char c, int group, std::ostream& warnings);

    std::vector<Group> groups_;
    TFormatNotes notes_;
    // Columns from file position first_ on; a null slot is a column no sequence reached yet.
    std::deque<std::unique_ptr<AlnColInfo>> columns_;
    unsigned first_ = 0;
    std::string reference_id_;  // the id of the reference sequence, empty when none is asked for
    std::string reference_;     // its letters and gaps
};
