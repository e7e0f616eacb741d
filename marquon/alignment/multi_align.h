#pragma once
// The grouped multiple alignment read from marquon's input file.

#include <deque>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"
#include "alignment/column_table.h"

class MultiAlign {
  public:
    // Reads, trims and checks the alignment file; ends the process with status 1 on errors.
    explicit MultiAlign(const std::string& file_name);
    // Deletes every column record.
    ~MultiAlign();
    MultiAlign(const MultiAlign&) = delete;
    MultiAlign& operator=(const MultiAlign&) = delete;

    // Number of groups.
    int group_count() const { return static_cast<int>(groups_.size()); }
    // Number of columns after trimming.
    unsigned length() const { return length_; }
    // Name of a group, empty when the number is out of range.
    std::string group_name(int group) const;
    // Number of sequences of a group, 0 when the number is out of range.
    int group_size(int group) const;
    // Column record of index i (0 to length()-1), null when out of range.
    AlnColInfo* column(unsigned i) const;
    // Contingency table of column i; an empty table when i >= length().
    ColumnTable column_table(unsigned i) const;

  private:
    struct Group {
        std::string name;
        int sequences;
    };
    void read(const std::string& file_name);
    void record(unsigned pos, char c, int group);

    std::vector<Group> groups_;
    std::deque<AlnColInfo*> columns_;
    unsigned length_ = 0;
};
