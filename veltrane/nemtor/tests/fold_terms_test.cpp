// The folding's fitted terms (fold_fitted.tsv): each line lands where the lookups read it, a
// broken file is refused with its line, and a data folder without the file keeps loading.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "dgdh/fatal.h"
#include "nemtor/TNemtor.h"
#include "nemtor/coding.h"
#include "nemtor/loader.h"
#include "test_support.h"

using namespace NearestNeighbour;
using nemtor_test::Duplex;

namespace {

const TNemTables& published() {
    static const TNemTables t = load_tables(nemtor_test::shipped_data_dir());
    return t;
}

// A file in the test's temporary folder holding text.
std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const std::string kHeader = "# fitted\nterm\tmotif\tdG37\tdH\ttrain_rows\n";

}  // namespace

TEST(FoldTerms, EveryLineLandsWhereTheLookupsReadIt) {
    TNemTables t = published();
    read_fold_terms(t, write_file("fold_terms_good.tsv",
                                  kHeader + "salt_entropy_per_pair\tln_Na\t0.276\t0.00\t1\n"
                                            "gt_pairs\tnone\t0.00\t0.00\t0\n"
                                            "stack\tAC/TG\t-1.00\t-9.00\t5\n"
                                            "hairpin_mismatch\tCT/GT\t-0.50\t-2.00\t5\n"
                                            "hairpin_loop\t4\t2.00\t8.00\t5\n"
                                            "hairpin_special\tCGAAAG\t-0.70\t-3.00\t5\n"
                                            "terminal_penalty\tAT\t0.20\t1.00\t5\n"
                                            "bulge_loop\t2\t1.90\t4.00\t5\n"
                                            "interior_1x1\tCAT/GAA\t0.40\t-1.50\t5\n"
                                            "interior_1x1\tCAG/GCC\t0.60\t-2.00\t5\n"
                                            "interior_2x2\tCAAG/GACC\t0.90\t-2.50\t5\n"));
    const TNemtor m(t);
    // 0.276 of the duplex term's 0.368 cal/(mol K) per pair
    EXPECT_NEAR(t.fold.salt_share, 0.75, 1e-12);
    EXPECT_FALSE(t.fold.gt_pairs);
    EXPECT_TRUE(t.fold.unstable_structures == published().fold.unstable_structures);
    // a stack and the same step read from the other strand (5'-GT-3'/3'-CA-5')
    for (const char* step : {"ac", "gt"}) {
        const Duplex d(step, step);
        const TdGdH e = m.get_stack(d.strands(), TPos{0, 0}, TPos{1, 1});
        EXPECT_FLOAT_EQ(e.dG, -1.00f) << step;
        EXPECT_FLOAT_EQ(e.dH, -9.00f) << step;
    }
    // hairpin first mismatch: C.G closing T (after C) and T (before G): pair 1, cell 3*4+3;
    // a cell without a line keeps the published terminal mismatch, a complementary one 0
    EXPECT_FLOAT_EQ(t.fold.hairpin_mismatch_dg[1][15], -0.50f);
    EXPECT_FLOAT_EQ(t.fold.hairpin_mismatch_dh[1][15], -2.00f);
    EXPECT_FLOAT_EQ(t.fold.hairpin_mismatch_dg[1][0], published().tstacki_dg[1][0]);
    EXPECT_FLOAT_EQ(t.fold.hairpin_mismatch_dg[1][3], 0.0f);
    EXPECT_TRUE(t.fold.hairpin_mismatch_set);
    EXPECT_FLOAT_EQ(t.hairpin_dg[3], 2.00f);
    EXPECT_FLOAT_EQ(t.fold.hairpin_dh[3], 8.00f);
    ASSERT_EQ(t.fold.hairpin_special.count("cgaaag"), 1u);
    EXPECT_FLOAT_EQ(t.fold.hairpin_special.at("cgaaag").dG, -0.70f);
    EXPECT_FLOAT_EQ(m.terminal_at().dG, 0.20f);
    EXPECT_FLOAT_EQ(m.loop(0, 2).dG, 1.90f);
    EXPECT_FLOAT_EQ(m.loop(2, 0).dH, 4.00f);
    // 1x1 loop 5'-CAT-3'/3'-GAA-5' and the same loop read from the other strand,
    // 5'-AAG-3'/3'-TAC-5' (strand 2 aligned: the complement of the bottom)
    for (const auto& pair : {std::make_pair("cat", "ctt"), std::make_pair("aag", "atg")}) {
        const Duplex d(pair.first, pair.second);
        const TdGdH e = m.get_sim2(d.strands(), TPos{2, 2});
        EXPECT_FLOAT_EQ(e.dG, 0.40f) << pair.first;
        EXPECT_FLOAT_EQ(e.dH, -1.50f) << pair.first;
    }
    // a loop between C.G and G.C, whose two readings share a cell: 5'-CAG-3'/3'-GCC-5' and
    // 5'-CCG-3'/3'-GAC-5'
    for (const auto& pair : {std::make_pair("cag", "cgg"), std::make_pair("ccg", "ctg")}) {
        const Duplex d(pair.first, pair.second);
        const TdGdH e = m.get_sim2(d.strands(), TPos{2, 2});
        EXPECT_FLOAT_EQ(e.dG, 0.60f) << pair.first;
        EXPECT_FLOAT_EQ(e.dH, -2.00f) << pair.first;
    }
    // 2x2 loop 5'-CAAG-3'/3'-GACC-5' and 5'-CCAG-3'/3'-GAAC-5'
    for (const auto& pair : {std::make_pair("caag", "ctgg"), std::make_pair("ccag", "cttg")}) {
        const Duplex d(pair.first, pair.second);
        const TdGdH e = m.sim4(d.strands(), TPos{3, 3});
        EXPECT_FLOAT_EQ(e.dG, 0.90f) << pair.first;
        EXPECT_FLOAT_EQ(e.dH, -2.50f) << pair.first;
    }
}

TEST(FoldTerms, BrokenFilesAreRefusedWithTheirLine) {
    struct TCase {
        const char* body;  // after the header (line 3 on)
        const char* said;  // part of the message
    };
    const TCase cases[] = {
        {"dangle\tAC/TG\t-1.00\t-9.00\n", "line 3: no term \"dangle\""},
        {"stack\tac/tg\t-1.00\t-9.00\n", "line 3: no term \"stack\" of motif \"ac/tg\""},
        {"stack\tAN/TG\t-1.00\t-9.00\n", "line 3"},
        {"stack\tAC/TGA\t-1.00\t-9.00\n", "line 3"},
        {"stack\tAC/TT\t-1.00\t-9.00\n", "line 3"},          // C over T: no pair
        {"interior_1x1\tCAT/GTA\t0.40\t-1.50\n", "line 3"},  // the loop letters A.T pair
        {"hairpin_loop\t2\t2.00\t0.00\n", "line 3"},
        {"bulge_loop\t31\t2.00\t0.00\n", "line 3"},
        {"hairpin_special\tCGAAAA\t-0.70\t0.00\n", "line 3"},  // C and A close no pair
        {"terminal_penalty\tGT\t0.10\t0.00\n", "line 3"},
        {"gt_pairs\tsome\t0.00\t0.00\n", "line 3"},
        {"salt_entropy_per_pair\tln_Na\t-0.1\t0.00\n", "line 3"},
        {"stack\tAC/TG\tx\t-9.00\n", "line 3: no dG37 and dH"},
        {"stack\tAC/TG\tnan\t-9.00\n", "line 3: no dG37 and dH"},
        {"stack\tAC/TG\t-1.00\tinf\n", "line 3: no dG37 and dH"},
        {"stack\tAC/TG\t-1.00\n", "line 3: no dG37 and dH"},
        {"stack\tAC/TG\t -1.00\t-9.00\n", "line 3: no dG37 and dH"},
        {"\nstack\tAC/TG\t-1.00\t-9.00\nstack\tAC/TG\t1e9\t-9.00\n", "line 5: no dG37 and dH"},
    };
    for (const TCase& c : cases) {
        TNemTables t = published();
        const std::string path = write_file("fold_terms_bad.tsv", kHeader + c.body);
        try {
            read_fold_terms(t, path);
            ADD_FAILURE() << "taken: " << c.body;
        } catch (const TFatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                << c.body << " -> " << e.what();
        }
    }
    // no header line at all, or one that names other columns
    for (const char* text : {"stack\tAC/TG\t-1.00\t-9.00\n", "term\tmotif\tdG\tdH\n", ""}) {
        TNemTables t = published();
        EXPECT_THROW(read_fold_terms(t, write_file("fold_terms_nohead.tsv", text)), TFatalError)
            << text;
    }
}

TEST(FoldTerms, AFolderWithoutTheSetKeepsLoadingAndTheShippedOneHoldsIt) {
    // an older data folder: no fold_fitted.tsv, nothing changed, the published rules fold
    TNemTables out;
    out.max_correction = 123;
    EXPECT_FALSE(fitted_fold_tables(published(), ::testing::TempDir(), out));
    EXPECT_EQ(out.max_correction, 123);
    // the shipped folder: the set over the published tables, the duplex tables kept
    ASSERT_TRUE(fitted_fold_tables(published(), nemtor_test::shipped_data_dir(), out));
    EXPECT_TRUE(out.fold.hairpin_mismatch_set);
    EXPECT_TRUE(out.fold.unstable_structures);
    EXPECT_FALSE(published().fold.hairpin_mismatch_set);
    EXPECT_EQ(out.dangle_dg[0][0], published().dangle_dg[0][0]);
}
