// Counts, consensus and diagnostic class of each group at one column, on hand-made columns.
#include "alignment/group_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StateCase {
    std::vector<std::string> groups;  // characters of each group's sequences at the column
    std::string consensus;            // per group ('.' for no data)
    std::vector<TDiagnosis> diagnosis;
};

TEST(GroupStates, ConsensusAndDiagnosis) {
    using D = TDiagnosis;
    const StateCase cases[] = {
        // Each of two groups fixed on its own base; the third holds C and T (consensus Y).
        {{"aaa", "gg", "ct"}, "AGY", {D::FixedPrivate, D::FixedPrivate, D::NotFixed}},
        // A in all of group 0 but also in group 1: shared.
        {{"aa", "ag"}, "AR", {D::FixedShared, D::NotFixed}},
        // n is an unknown base: it does not unfix group 0; the r of group 1 may be an a.
        {{"aan", "r", "c"}, "ARC", {D::FixedShared, D::NotFixed, D::FixedPrivate}},
        // An internal gap is a state of its own.
        {{"--", "a"}, "-A", {D::FixedPrivate, D::FixedPrivate}},
        // A group without characters here; a group of unknown bases only.
        {{"", "nn", "t"}, ".NT", {D::NoData, D::NotFixed, D::FixedPrivate}},
        // A gap tied with a base gives the base; three tied bases their IUPAC code.
        {{"a-", "acg", "cgtt"}, "AVT", {D::NotFixed, D::NotFixed, D::NotFixed}},
        // Two-base codes count half to each base: a, a, r gives a 2.5, g 0.5.
        {{"aar", "k", "w"}, "AKW", {D::NotFixed, D::NotFixed, D::NotFixed}},
    };
    for (const StateCase& c : cases) {
        AlnColInfo column(0);
        for (std::size_t g = 0; g < c.groups.size(); ++g)
            for (const char ch : c.groups[g]) column.add_seqinfo(ch, static_cast<int>(g));
        const std::vector<TGroupState> states =
            group_states(column, static_cast<int>(c.groups.size()));
        ASSERT_EQ(states.size(), c.groups.size());
        for (std::size_t g = 0; g < states.size(); ++g) {
            const char expected = c.consensus[g] == '.' ? '\0' : c.consensus[g];
            EXPECT_EQ(states[g].consensus, expected) << c.groups[g];
            EXPECT_EQ(states[g].diagnosis, c.diagnosis[g]) << c.groups[g];
        }
    }
}

TEST(GroupStates, CompactCountsAndNames) {
    AlnColInfo column(0);
    for (const char ch : std::string("aaaaaaaaaaaaccc-nnr")) column.add_seqinfo(ch, 0);
    const std::vector<TGroupState> states = group_states(column, 2);
    EXPECT_EQ(compact_counts(states[0]), "A12,C3,gap1,R1,N2");
    EXPECT_EQ(compact_counts(states[1]), "");
    EXPECT_STREQ(diagnosis_name(TDiagnosis::FixedPrivate), "fixed_private");
    EXPECT_STREQ(diagnosis_name(TDiagnosis::FixedShared), "fixed_shared");
    EXPECT_STREQ(diagnosis_name(TDiagnosis::NotFixed), "not_fixed");
    EXPECT_STREQ(diagnosis_name(TDiagnosis::NoData), "");
}

TEST(GroupStates, TypedBaseOfAPanel) {
    // The base must hold the share of all the group's characters; gaps, codes and N count
    // among them but are never the base.
    const struct {
        const char* characters;
        double purity;
        char base;  // '.' for none
    } cases[] = {
        {"aaaaaaaaac", 0.9, 'A'},  // 9 of 10: exactly the share
        {"aaaaaaaacc", 0.9, '.'},  // 8 of 10
        {"aaaaaaaaa-", 0.9, 'A'},  // the gap is one of the ten
        {"aaaaaaaa-r", 0.9, '.'},  // 8 of 10: a code does not count half
        {"tttttttttn", 0.9, 'T'},  // N is one of the ten
        {"ttttttttn", 0.9, '.'},   // 8 of 9 = 0.889
        {"gggggggggr", 0.9, 'G'},  // 9 of 10
        {"----", 0.5, '.'},        // a gap is not a base
        {"rrrr", 0.5, '.'},        // nor a code
        {"nnnn", 0.1, '.'},        // N is no base
        {"", 0.1, '.'},            // no data
        {"aacc", 0.5, '.'},        // two bases tied: no single base
        {"aac", 0.5, 'A'},         // 2 of 3
        {"aaaa", 1.0, 'A'},        // all of them
        {"aaac", 1.0, '.'},        // all but one
    };
    for (const auto& c : cases) {
        AlnColInfo column(0);
        for (const char ch : std::string(c.characters)) column.add_seqinfo(ch, 0);
        const std::vector<TGroupState> states = group_states(column, 1);
        const char expected = c.base == '.' ? '\0' : c.base;
        EXPECT_EQ(typed_base(states[0], c.purity), expected) << c.characters << " " << c.purity;
    }
}

}  // namespace
