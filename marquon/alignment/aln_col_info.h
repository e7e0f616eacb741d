#pragma once
// One alignment column: characters counted per group, and the column's scoring results.

#include <array>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "alignment/column_table.h"

class AlnColInfo {
  public:
    // A column at the given 0-based alignment position, with nothing recorded.
    explicit AlnColInfo(int position);

    // Records one sequence's character (lower case, or '-') for its group (any number from 0);
    // warnings about an unknown character go to `warnings`.
    void add_seqinfo(char c, int group, std::ostream& warnings);
    // Same, with warnings on standard error.
    void add_seqinfo(char c, int group);
    // Contingency table of this column over groups 0 to num_groups-1 (ambiguity codes shared out).
    ColumnTable make_table(int num_groups) const;

    // Count of character class cls (0..11, index in "acgt-rykmswn") for a group.
    unsigned count(int cls, int group) const;
    // True when the group has at least one character in this column.
    bool group_present(int group) const {
        return group >= 0 && static_cast<std::size_t>(group) < present_.size() && present_[group];
    }
    // Number of distinct groups present.
    int group_count() const { return distinct_; }
    // 0-based position of the column in the file.
    int position() const { return position_; }
    // Statistic (0.0 until scored).
    double statistic() const { return statistic_; }
    // Sets the statistic.
    void set_statistic(double stat) { statistic_ = stat; }
    // P-value (100.0 until scored).
    double p_value() const { return pvalue_; }
    // Sets the p-value.
    void set_p_value(double pvalue) { pvalue_ = pvalue; }
    // Number of random tables the p-value rests on (0 until scored).
    unsigned tables() const { return tables_; }
    // Sets the number of random tables.
    void set_tables(unsigned tables) { tables_ = tables; }
    // Supergroup of each group (-1 for absent groups); empty until filled.
    const std::vector<int>& supergroups() const { return supergroups_; }
    // Stores a copy of the supergroup vector.
    void set_supergroups(const std::vector<int>& supergroups) { supergroups_ = supergroups; }

  private:
    // Per-class counts: (group number, count) pairs in ascending group order.
    using ClassCounts = std::vector<std::pair<int, unsigned>>;
    static constexpr int kClasses = 12;

    std::array<std::unique_ptr<ClassCounts>, kClasses> classes_;
    std::vector<bool> present_;  // by group number: met in this column
    std::vector<int> supergroups_;
    double pvalue_ = 100.0;
    double statistic_ = 0.0;
    unsigned tables_ = 0;
    int last_group_ = -1;
    int distinct_ = 0;
    int position_;
};
