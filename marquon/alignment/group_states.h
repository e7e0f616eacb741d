#pragma once
// What each group holds at one alignment column: its counts, its consensus and whether its state
// diagnoses it (fixed in the group and found in no other group).

#include <array>
#include <string>
#include <vector>

#include "alignment/aln_col_info.h"

// Diagnostic class of a group at a column, as taxonomists and barcoding tools use it.
enum class TDiagnosis {
    NoData,        // the group has no character at this column (terminal gaps only)
    FixedPrivate,  // one state in all its sequences, and in no other group
    FixedShared,   // one state in all its sequences, also found in another group
    NotFixed,      // several states, ambiguity codes, or only unknown bases
};

// One group's characters at one column.
struct TGroupState {
    std::array<unsigned, 12> counts{};  // per character class, index in "acgt-rykmswn"
    char consensus = '\0';              // IUPAC letter, '-', or '\0' when the group has no data
    TDiagnosis diagnosis = TDiagnosis::NoData;
};

// The states of groups 0 to num_groups-1 at the column.
std::vector<TGroupState> group_states(const AlnColInfo& column, int num_groups);
// Counts in compact form, classes in the order A C G T gap R Y K M S W N: "A12,C3,gap1".
std::string compact_counts(const TGroupState& state);
// Name of a diagnostic class: "fixed_private", "fixed_shared", "not_fixed", "" for no data.
const char* diagnosis_name(TDiagnosis diagnosis);
// The base a group is typed with for a genotyping panel: 'A', 'C', 'G' or 'T' when that base alone
// holds at least the share `purity` of all the group's characters at the column (gaps, ambiguity
// codes and N count among the characters but are never the base); '\0' otherwise.
char typed_base(const TGroupState& state, double purity);
