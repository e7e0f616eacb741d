// The rules that read a pair of strands, and the duplex computation without a reaction object.
#include "duplex/duplex.h"

#include <gtest/gtest.h>

#include <string>

using namespace NearestNeighbour;

namespace {

const TNemtor& model() {
    static const TNemtor m(VELTRANE_DATA_DIR);
    return m;
}

bool self(const std::string& s1, const std::string& s2) {
    return is_self_complementary(s1.data(), s2.data(), static_cast<std::uint32_t>(s1.size()));
}

}  // namespace

TEST(DuplexRules, SelfComplementaryIsOneStrandSpecies) {
    // Strand 1 against the partner read 5'->3', i.e. aligned strand 2 reversed and complemented.
    struct {
        const char *s1, *s2;
        bool one_species;
    } cases[] = {
        {"gcgcatatgcgc", "gcgcatatgcgc", true},    // cgcgtatacgcg complemented: gcgcatatgcgc
        {"GCGCatatgcgc", "gcgcATATGCGC", true},    // case ignored
        {"gcgcaaatgcgc", "gcgcatttgcgc", true},    // the pair mismatches, the species is one
        {"gcgcat-atgcgc", "gcgcatatgcgc-", true},  // gaps ignored wherever they are
        {"gcatgcaagt", "gcatgcaagt", false},       // the partner is acttgcatgc
        {"-gcgc", "cgcgc", false},                 // the partner gcgcg is one letter longer
        {"", "", false},                           // no letter: not one species
        {"---", "---", false},                     // gaps only: not one species
    };
    for (const auto& c : cases) EXPECT_EQ(self(c.s1, c.s2), c.one_species) << c.s1 << " " << c.s2;
}

TEST(DuplexRules, PartnerToAlignedAndCountedColumns) {
    // 5'-GCATcgi-3' under strand 1: reversed igcTACG, complemented, lower case: icgatgc.
    char out[7];
    EXPECT_TRUE(partner_to_aligned("GCATcgi", 7, out));
    EXPECT_EQ(std::string(out, 7), "icgatgc");
    EXPECT_FALSE(partner_to_aligned("gc-a", 4, out)) << "a gap has no place in the partner form";
    EXPECT_EQ(std::string(out, 4), "t-gc");
    // Columns: gap-only ones left out, a gap facing a letter kept.
    EXPECT_EQ(given_columns("ac--gt-", "a-c-gt-", 7), 5u);

    TPaddedStrands cols;
    ASSERT_TRUE(compact_columns("AC--gT", "a-c-gt", 6, cols));
    EXPECT_EQ(cols.text1(), "ac-gt");
    EXPECT_EQ(cols.text2(), "a-cgt");
    // a, g, t equal over columns 1..5 (both strands hold letters in columns 1, 4 and 5): 3/5.
    EXPECT_FLOAT_EQ(aligned_identity(cols.s1(), cols.s2(), 5), 0.6f);
    // Overhangs leave the denominator: 2 of the 2 columns between the first and last pair.
    EXPECT_FLOAT_EQ(aligned_identity("--acg", "tcac-", 5), 1.0f);
    EXPECT_EQ(cols.s1()[-1], '\0');
    EXPECT_EQ(cols.s1()[5], '\0') << "a NUL after the last column";
    EXPECT_FALSE(compact_columns("acnt", "acgt", 4, cols));
}

TEST(DuplexComputation, RefusalsAndTheReactionsResult) {
    struct {
        const char* what;
        std::string s1, s2;
        int code;  // refusal code, 0 for a result
        std::uint32_t columns;
    } cases[] = {
        {"perfect", "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc", 0, 20},
        {"gap-only column", "gcatgcaagt-cagtcgatgc", "gcatgcaagt-cagtcgatgc", 0, 20},
        {"bad letter", "gcatgcnagt", "gcatgcaagt", E_INPUT_NM, 6},
        {"empty", "", "", E_INPUT_NM, 0},
        {"gaps only", "--", "--", E_INPUT_NM, 0},
        {"too long", std::string(1001, 'a'), std::string(1001, 'a'), E_INPUT_NM, 1001},
        // Identity 5/10 between the first and the last paired column: not above one half.
        {"half identical", "aaaaaaaaaa", "aaaaaccccc", E_LOWID_NM, 10},
    };
    TDuplexResult r;
    for (const auto& c : cases) {
        compute_duplex(model(), c.s1.data(), c.s2.data(), static_cast<std::uint32_t>(c.s1.size()),
                       r);
        EXPECT_EQ(r.value.is_ok(), c.code == 0) << c.what;
        EXPECT_TRUE(c.code == 0 || r.value.has(c.code)) << c.what;
        EXPECT_EQ(r.columns, c.columns) << c.what;
    }
    // A perfect 20-mer: 20 pairs; G.C at columns 1 2 5 6 9 11 13 15 16 19 20 of
    // gcatgcaagtcagtcgatgc, 11 of them.
    compute_duplex(model(), "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc", 20, r);
    EXPECT_EQ(r.pairs, 20u);
    EXPECT_EQ(r.gc_pairs, 11u);
    EXPECT_LT(r.value.dG, -20);
}

TEST(DuplexComputation, SaltSpanLeavesOverhangingSingleStrandOut) {
    // The columns from the first to the last where both strands hold a letter, counted by hand.
    const std::string p = "gcatgcaagtcagtcgatgc";  // 20 letters
    struct {
        const char* what;
        std::string s1, s2;
        std::uint32_t columns, span;
    } cases[] = {
        {"exact complement", p, p, 20, 20},
        {"3 target letters on each side", "---" + p + "---", "acg" + p + "gtg", 26, 20},
        {"30 on the 5' side only", std::string(30, '-') + p, std::string(30, 'a') + p, 50, 20},
        {"probe letters overhanging", "tt" + p, "--" + p, 22, 20},
        {"an internal gap stays duplex", "gcatgcaagt-cagtcgatgc", "gcatgcaagtacagtcgatgc", 21, 21},
    };
    TDuplexResult r;
    for (const auto& c : cases) {
        compute_duplex(model(), c.s1.data(), c.s2.data(), static_cast<std::uint32_t>(c.s1.size()),
                       r);
        ASSERT_TRUE(r.value.is_ok()) << c.what;
        EXPECT_EQ(r.columns, c.columns) << c.what;
        EXPECT_EQ(r.span, c.span) << c.what;
    }
    r.refuse_input("test");
    EXPECT_EQ(r.span, 0u);
}
