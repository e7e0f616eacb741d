// Loading of the energy model from small hand-made mfold-format data directories, and from
// the shipped data directory.
#include "nemtor/TNemtor.h"
#include "nemtor/loader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "nemtor/coding.h"
#include "dgdh/tests/fatal_message.h"
#include "nemtor/tests/test_support.h"

using namespace NearestNeighbour;
namespace fs = std::filesystem;

namespace {

constexpr float kU = 10000.0f;

std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Values are multiples of 0.25, exact in single precision; the enthalpy files add 20.
float wrap(int h, int mod, float low) { return static_cast<float>(h % mod) * 0.25f + low; }

// Canonical values of the strand-symmetric tables, keyed by the stored (row >= column) cell.
float stack_value(int a, int b) { return wrap(6 * std::max(a, b) + std::min(a, b), 64, -5.0f); }
float tstacki_value(int p, int m) { return wrap(p * 12 + m, 64, -8.0f); }
float sim2_value(int hi, int lo, int m) { return wrap((hi * 6 + lo) * 12 + m, 64, -8.0f); }
float sim4_value(int hi, int lo, int idx) { return wrap((hi * 6 + lo) * 144 + idx, 61, -7.0f); }
float asint_value(int key) { return wrap(key, 61, -7.0f); }
float dangle_value(int J, int p, int L) { return wrap(J * 24 + p * 4 + L, 64, -8.0f); }

// The stored cell of the strand-symmetric pair-indexed tables: (max, min, transposed).
struct TCell {
    int hi, lo;
    bool transposed;
};
TCell stored_cell(int p1, int p2) {
    const int a = p1, b = reverse_pair(p2);
    return {std::max(a, b), std::min(a, b), a < b};
}

// Where a tstacki block cell lands: (pair, mismatch), or pair -1 when it is ignored.
std::pair<int, int> tstacki_target(int B, int X) {
    const int pb = pair_index(B);
    if (pb >= 0 && pb <= 3) return {pb, mismatch_index(X)};
    const int px = pair_index(X);
    if (px < 0) return {-1, -1};
    return {reverse_pair(px), swap_mismatch(mismatch_index(B))};
}

using TCellText = std::function<std::string(int J, int C, int K, int L)>;

// Layout variations of the generated block tables.
struct TStyle {
    int pad = 0;            // spaces in front of every data line
    bool extra = false;     // numbers beyond the last block on every data line
    bool dot_sim4 = false;  // a "." in front of every sint4 data line
};

std::string block_file(int header, int block_rows, int rows, int blocks, const TCellText& cell,
                       const TStyle& st) {
    std::ostringstream o;
    for (int h = 0; h < header; ++h) o << "header line " << h << "\n";
    for (int J = 0; J < block_rows; ++J) {
        o << "        5' --> 3'      5' --> 3'\n           AX             AX\n           CY        "
             "     GY\n";
        o << "        3' <-- 5'      3' <-- 5'      3' <-- 5'      3' <-- 5'\n";
        for (int K = 0; K < rows; ++K) {
            std::string line(st.pad, ' ');
            for (int C = 0; C < blocks; ++C) {
                for (int L = 0; L < 4; ++L) line += " " + cell(J, C, K, L);
                line += "   ";
            }
            if (st.extra) line += " 1.5 -2.5 . 3 4 5 6 7 8 9";
            o << line << "\n";
        }
    }
    return o.str();
}

// A cell of a generated file to overwrite: (a, b, c, d) as the generator numbers them.
struct TTweak {
    int a = -1, b = -1, c = -1, d = -1;
    std::string text;
    bool hits(int a_, int b_, int c_, int d_) const {
        return a == a_ && b == b_ && c == c_ && d == d_;
    }
};

std::string stack_file(bool dh, const TStyle& st, const TTweak& tw = {}) {
    return block_file(
        dh ? 15 : 17, 4, 4, 4,
        [&](int J, int C, int K, int L) {
            if (tw.hits(J, C, K, L)) return tw.text;
            const int p1 = pair_index(J * 4 + C), p2 = pair_index(K * 4 + L);
            if (p1 < 0 || p2 < 0) return std::string(".");
            const TCell s = stored_cell(p1, p2);
            return num(stack_value(s.hi, s.lo) + (dh ? 20.0f : 0.0f));
        },
        st);
}

std::string tstacki_file(bool dh, const TStyle& st, const TTweak& tw = {}) {
    return block_file(
        dh ? 15 : 17, 4, 4, 4,
        [&](int J, int C, int K, int L) {
            if (tw.hits(J, C, K, L)) return tw.text;
            const auto t = tstacki_target(J * 4 + C, K * 4 + L);
            if (t.first < 0) return std::string("9.75");  // ignored silently
            if (t.second == 12) return std::string("0");  // two matches: ignored silently when 0
            return num(tstacki_value(t.first, t.second) + (dh ? 20.0f : 0.0f));
        },
        st);
}

std::string sint2_file(bool dh, const TStyle& st, const TTweak& tw = {}) {
    return block_file(
        21, 6, 4, 6,
        [&](int J, int C, int K, int L) {
            if (tw.hits(J, C, K, L)) return tw.text;
            const int m = mismatch_index(K * 4 + L);
            if (m == 12) return std::string(".");
            const TCell s = stored_cell(J, C);
            return num(sim2_value(s.hi, s.lo, s.transposed ? swap_mismatch(m) : m) +
                       (dh ? 20.0f : 0.0f));
        },
        st);
}

std::string asint_file(bool dh, const TStyle& st) {
    return block_file(
        21, 24, 4, 6,
        [&](int J, int C, int K, int L) {
            const int key = (J / 4) * 384 + C * 64 + K * 16 + L * 4 + J % 4;
            return num(asint_value(key) + (dh ? 20.0f : 0.0f));
        },
        st);
}

std::string dangle_file(bool dh, const TStyle& st, const TTweak& tw = {}) {
    return block_file(
        0, 8, 1, 4,
        [&](int J, int C, int K, int L) {
            if (tw.hits(J, C, K, L)) return tw.text;
            const int p = pair_index((J % 4) * 4 + C);
            if (p < 0) return std::string(".");
            return num(dangle_value(J, p, L) + (dh ? 20.0f : 0.0f));
        },
        st);
}

// 2 x 2 loops: 36 blocks of 16 rows of 16 numbers; the last block is never read, so it
// holds values that would break the symmetry if it were.
std::string sint4_file(bool dh, const TStyle& st, const TTweak& tw = {}) {
    std::ostringstream o;
    for (int h = 0; h < 29; ++h) o << "sint4 header " << h << "\n";
    for (int b = 0; b < 36; ++b) {
        o << "      5' ------> 3'\n            " << b << "\n      3' <------ 5'\n";
        const TCell s = stored_cell(b / 6, b % 6);
        for (int r = 0; r < 16; ++r) {
            std::string line(st.pad, ' ');
            if (st.dot_sim4) line += " . ";
            for (int c = 0; c < 16; ++c) {
                int m1 = mismatch_index(r), m2 = mismatch_index(c);
                float v = 0.0f;
                if (m1 != 12 && m2 != 12) {
                    if (s.transposed)
                        std::tie(m1, m2) = std::make_pair(swap_mismatch(m2), swap_mismatch(m1));
                    v = sim4_value(s.hi, s.lo, m1 * 12 + m2) + (dh ? 20.0f : 0.0f);
                }
                if (b == 35) v = 99.0f;
                line += " " + (tw.hits(b, r, c, 0) ? tw.text : num(v));
            }
            o << line << "\n";
        }
    }
    return o.str();
}

std::string loop_file(int last = 30) {
    std::string s =
        "INTERNAL LOOP, BULGE AND HAIRPIN (kcal/mol)\n\nSIZE INTERNAL BULGE HAIRPIN\n---------\n";
    for (int n = 1; n <= last; ++n) {
        // interior 1 + n/4, bulge 2 + n/4, hairpin 3 + n/4; size 1 has no interior value, sizes 1
        // and 2 no hairpin value
        s += std::to_string(n) + "\t" + (n == 1 ? std::string(".") : num(1.0f + n * 0.25f)) + "\t" +
             num(2.0f + n * 0.25f) + "\t" + (n < 3 ? std::string(".") : num(3.0f + n * 0.25f)) +
             "\n";
    }
    return s;
}

const char* const kMiscDgd =
    "Miscellaneous free energies (kcal/mol)\n"
    "-->the f(m) array (see ninio for details)\n"
    "5 5 5 30\n"
    "-->the maximum correction\n"
    "3.0\n"
    "8.5\n"
    "-->multibranch loop a, b, c\n"
    "3.25 0.5 0.75\n"
    "-->terminal AT penalty\n"
    "9.75\n"
    "0.25\n"
    "-->Intermolecular initiation free energy\n"
    "9.75\n"
    "1.75\n";

const char* const kMiscDhd =
    "Miscellaneous enthalpies (kcal/mol)\n"
    "-->terminal AT penalty\n"
    "9.75\n"
    "2.5\n"
    "-->Intermolecular initiation enthalpy\n"
    "9.75\n"
    "0.5\n";

// The inosine tables must hold every entry: each one is first written as 0, then the lines
// under test follow (a later line of an entry replaces an earlier one).
std::string zero_tandem_steps() {
    std::string s;
    for (const char a : std::string("ACGT"))
        for (const char b : std::string("ACGT")) s += std::string("II/") + a + b + "  0  0  0\n";
    return s;
}
const char* const kZeroTandemPairs =
    "AI/IA 0 0 0\nCI/IC 0 0 0\nGI/IG 0 0 0\nTI/IT 0 0 0\n"
    "IA/AI 0 0 0\nIC/CI 0 0 0\nIG/GI 0 0 0\nIT/TI 0 0 0\nII/II 0 0 0\n";
std::string zero_istack_steps() {
    std::string s;
    const std::string bases = "ACGT", partners = "TGCA";
    for (int row = 0; row < 4; ++row) {
        for (const char y : bases)
            s += std::string{bases[row], y, '/', partners[row], 'I'} + " 0 0\n";
        for (const char w : std::string("ACGTI"))
            s += std::string{bases[row], 'I', '/', partners[row], w} + " 0 0\n";
    }
    return s;
}

const std::string kTandem = "# Tandem inosine steps: dG37 dH (kcal/mol) dS\n" +
                            zero_tandem_steps() +
                            "II/AC  -0.50  -3.25  -9.0\n"
                            "II/TG   0.25   1.50   4.0\n"
                            "II/NN   9.00   9.00   9.0\n"
                            "II/AI   9.00   9.00   9.0\n"
                            "II/A\n"
                            "#Tandem self-complementary pairs II/CA -1.25 -6.5 0\n" +
                            kZeroTandemPairs +
                            "AI/TI  -0.75  -5.00  -1\n"
                            "IA/TI  -0.25  -2.00  -1\n"
                            "II/II   0.75   4.50  -1\n"
                            "/AC 9 9\n"
                            "II/\n";

const std::string kIstack = "# Inosine stacks dG/dH (kcal/mol)\n" + zero_istack_steps() +
                            "AI/TC  -0.25  -5.50\n"
                            "AC/TI   0.50   1.25\n"
                            "GI/CT  -1.00  -8.00\n"
                            "I/CT 9 9\n"
                            "AN/TC 9 9\n";

}  // namespace

// A complete hand-made data directory in a fresh temporary folder.
class DataDir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "mfold_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        set_style(TStyle{});
    }
    void TearDown() override { fs::remove_all(dir_); }

    void set_style(const TStyle& st) {
        files_["miscloop.dgd"] = kMiscDgd;
        files_["miscloop.dhd"] = kMiscDhd;
        files_["dangle.dgd"] = dangle_file(false, st);
        files_["dangle.dhd"] = dangle_file(true, st);
        files_["loop.dgd"] = loop_file();
        files_["sint2.dgd"] = sint2_file(false, st);
        files_["sint2.dhd"] = sint2_file(true, st);
        files_["sint4.dgd"] = sint4_file(false, st);
        files_["sint4.dhd"] = sint4_file(true, st);
        files_["stack.dgd"] = stack_file(false, st);
        files_["stack.dhd"] = stack_file(true, st);
        files_["tstacki.dgd"] = tstacki_file(false, st);
        files_["tstacki.dhd"] = tstacki_file(true, st);
        files_["asint1x2.dgd"] = asint_file(false, st);
        files_["asint1x2.dhd"] = asint_file(true, st);
        files_["tandem_innosine.prm"] = kTandem;
        files_["stack_innosine.prm"] = kIstack;
    }
    void write() {
        for (const auto& f : files_) std::ofstream(dir_ / f.first, std::ios::binary) << f.second;
    }
    std::string path(const std::string& name) const { return dir_.string() + "/" + name; }
    // Loads the written directory, returning the model and what it wrote to standard error.
    std::unique_ptr<TNemtor> load(std::string& err) {
        write();
        ::testing::internal::CaptureStderr();
        auto t = std::make_unique<TNemtor>(dir_.string());
        err = ::testing::internal::GetCapturedStderr();
        return t;
    }

    fs::path dir_;
    std::map<std::string, std::string> files_;
};

namespace {

// Every generated table cell holds its canonical value.
void expect_generated_tables(const TNemTables& t) {
    for (int p1 = 0; p1 < 6; ++p1)
        for (int p2 = 0; p2 < 6; ++p2) {
            const TCell s = stored_cell(p1, p2);
            EXPECT_EQ(t.stack_dg.at(p1, p2), stack_value(s.hi, s.lo)) << p1 << p2;
            EXPECT_EQ(t.stack_dh.at(p1, p2), stack_value(s.hi, s.lo) + 20.0f) << p1 << p2;
            // Both requests of a cell read one stored array, kept in the orientation of its
            // untransposed request.
            for (int m = 0; m < 12; ++m) {
                EXPECT_EQ(t.sim2_dg.at(p1, p2)[m], sim2_value(s.hi, s.lo, m))
                    << p1 << p2 << " " << m;
                EXPECT_EQ(t.sim2_dh.at(p1, p2)[m], sim2_value(s.hi, s.lo, m) + 20.0f);
            }
            for (int k = 0; k < 144; ++k) {
                EXPECT_EQ(t.sim4_dg.at(p1, p2)[k], sim4_value(s.hi, s.lo, k))
                    << p1 << p2 << " " << k;
                EXPECT_EQ(t.sim4_dh.at(p1, p2)[k], sim4_value(s.hi, s.lo, k) + 20.0f);
            }
        }
    for (int p = 0; p < 6; ++p)
        for (int m = 0; m < 12; ++m) {
            EXPECT_EQ(t.tstacki_dg[p][m], tstacki_value(p, m)) << p << " " << m;
            EXPECT_EQ(t.tstacki_dh[p][m], tstacki_value(p, m) + 20.0f);
        }
    for (int key = 0; key < 2304; ++key) {
        EXPECT_EQ(t.asint12_dg.v[key], asint_value(key));
        EXPECT_EQ(t.asint12_dh.v[key], asint_value(key) + 20.0f);
    }
    EXPECT_EQ(t.asint12_dg.count, 2304);
    for (int J = 0; J < 8; ++J)
        for (int C = 0; C < 4; ++C) {
            const int p = pair_index(J % 4 * 4 + C);
            if (p < 0) continue;
            for (int L = 0; L < 4; ++L) {
                EXPECT_EQ(t.dangle_dg[p][J <= 3 ? L : L + 4], dangle_value(J, p, L));
                EXPECT_EQ(t.dangle_dh[p][J <= 3 ? L : L + 4], dangle_value(J, p, L) + 20.0f);
            }
        }
}

}  // namespace

TEST_F(DataDir, LoadsEveryTableSilently) {
    std::string err;
    const auto model = load(err);
    const TNemTables& t = model->tables();
    EXPECT_EQ(err, "");
    expect_generated_tables(t);

    // miscloop: the penalties two lines below their label, the maximum correction one line below.
    EXPECT_DOUBLE_EQ(model->terminal_at().dG, 0.25);
    EXPECT_DOUBLE_EQ(model->terminal_at().dH, 2.5);
    EXPECT_DOUBLE_EQ(model->initiation().dG, 1.75);
    EXPECT_DOUBLE_EQ(model->initiation().dH, 0.5);
    EXPECT_EQ(model->terminal_at().flags, 0);
    EXPECT_FLOAT_EQ(t.max_correction, 3.0f);
    // The f(m) integers are tenths, divided as reals: 5 is 0.5, not 0.
    EXPECT_FLOAT_EQ(t.ninio_f[0], 0.5f);
    EXPECT_FLOAT_EQ(t.ninio_f[2], 0.5f);
    EXPECT_FLOAT_EQ(t.ninio_f[3], 3.0f);
    EXPECT_FLOAT_EQ(t.temperature, 310.15f);

    // Stack AA/TT read from its block and from its strand twin TT/AA: one cell.
    EXPECT_EQ(&t.stack_dg.at(0, 0), &t.stack_dg.at(3, 3));
    EXPECT_EQ(t.stack_dg.at(0, 0), -5.0f + 0.25f * 18);

    // Multibranch loop a, b, c on the line below the label.
    EXPECT_FLOAT_EQ(t.multibranch_dg[0], 3.25f);
    EXPECT_FLOAT_EQ(t.multibranch_dg[1], 0.5f);
    EXPECT_FLOAT_EQ(t.multibranch_dg[2], 0.75f);

    // loop.dgd: size 1 has only a bulge value; hairpins start at size 3.
    EXPECT_EQ(t.hairpin_dg[0], kU);
    EXPECT_EQ(t.hairpin_dg[1], kU);
    EXPECT_FLOAT_EQ(t.hairpin_dg[2], 3.75f);
    EXPECT_FLOAT_EQ(t.hairpin_dg[29], 10.5f);
    EXPECT_FLOAT_EQ(t.bulge_dg[0], 2.25f);
    EXPECT_EQ(t.interior_dg[0], kU);
    EXPECT_FLOAT_EQ(t.interior_dg[1], 1.5f);
    EXPECT_FLOAT_EQ(t.bulge_dg[1], 2.5f);
    EXPECT_FLOAT_EQ(t.interior_dg[29], 8.5f);
    EXPECT_FLOAT_EQ(t.bulge_dg[29], 9.5f);

    // Tandem inosine: "II/" entries by two bases, then the self-complementary ones.
    EXPECT_FLOAT_EQ(t.tandem_dg.v[0 * 4 + 1], -0.5f);
    EXPECT_FLOAT_EQ(t.tandem_dh.v[0 * 4 + 1], -3.25f);
    EXPECT_FLOAT_EQ(t.tandem_dg.v[3 * 4 + 2], 0.25f);
    EXPECT_FLOAT_EQ(t.tandem_dh.v[3 * 4 + 2], 1.5f);
    EXPECT_FLOAT_EQ(t.tandem_dg.v[1 * 4 + 0], -1.25f);  // on the section's closing line
    EXPECT_FLOAT_EQ(t.tandem_dg.v[16 + 0], -0.75f);
    EXPECT_FLOAT_EQ(t.tandem_dh.v[16 + 0], -5.0f);
    EXPECT_FLOAT_EQ(t.tandem_dg.v[16 + 4 + 3], -0.25f);
    EXPECT_FLOAT_EQ(t.tandem_dg.v[16 + 8], 0.75f);
    EXPECT_FLOAT_EQ(t.tandem_dh.v[16 + 8], 4.5f);
    int set = 0;
    for (float v : t.tandem_dg.v) set += v != 0.0f;
    EXPECT_EQ(set, 6);  // nothing from the malformed lines

    // Inosine stacks: row by the first base, column by the inosine pair of the second step.
    EXPECT_FLOAT_EQ(t.istack_dg[0][4 + 1], -0.25f);
    EXPECT_FLOAT_EQ(t.istack_dh[0][4 + 1], -5.5f);
    EXPECT_FLOAT_EQ(t.istack_dg[0][1], 0.5f);
    EXPECT_FLOAT_EQ(t.istack_dh[0][1], 1.25f);
    EXPECT_FLOAT_EQ(t.istack_dg[2][4 + 3], -1.0f);
    set = 0;
    for (const auto& row : t.istack_dg)
        for (float v : row) set += v != 0.0f;
    EXPECT_EQ(set, 3);
}

TEST_F(DataDir, DirectoryWithTrailingSeparatorAndEmptyTables) {
    write();
    ::testing::internal::CaptureStderr();
    const TNemtor t(dir_.string() + "/");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    expect_generated_tables(t.tables());

    const TNemTables empty;
    EXPECT_EQ(empty.stack_dg.at(1, 2), kU);
    EXPECT_EQ(empty.sim4_dh.at(4, 4)[143], kU);
    EXPECT_EQ(empty.asint12_dh.v[2303], kU);
    EXPECT_EQ(empty.tstacki_dg[5][11], kU);
    EXPECT_EQ(empty.dangle_dh[5][7], kU);
    EXPECT_EQ(empty.bulge_dg[29], kU);
    EXPECT_EQ(empty.interior_dg[0], kU);
    EXPECT_EQ(empty.istack_dh[5][8], 0.0f);
    EXPECT_EQ(empty.tandem_dg.v[24], 0.0f);
    EXPECT_TRUE(empty.terminal_at.is_zero());
    EXPECT_TRUE(TNemtor(empty).terminal_at().is_zero());
}

TEST_F(DataDir, OversizedLinesAreReadWholeAndNumbersBeyondTheBlocksIgnored) {
    TStyle st;
    st.pad = 300;        // every data line longer than 255 characters
    st.extra = true;     // and carrying numbers beyond its blocks
    st.dot_sim4 = true;  // a "." in sint4 takes no column
    set_style(st);
    std::string err;
    const auto t = load(err);
    EXPECT_EQ(err, "");
    expect_generated_tables(t->tables());
}

TEST_F(DataDir, MisplacedValuesAreReportedAndSkipped) {
    // A number in a non-pair cell of the stack table (block AA, row A, column A).
    files_["stack.dgd"] = stack_file(false, {}, {0, 0, 0, 0, "-1.50"});
    // A number in a mismatch block of the dangle table (block row A, block A).
    files_["dangle.dhd"] = dangle_file(true, {}, {0, 0, 0, 2, "0.50"});
    // A two-match tstacki cell (block AT, row A, column T) that is not 0.
    files_["tstacki.dgd"] = tstacki_file(false, {}, {0, 3, 0, 3, "0.25"});
    std::string err;
    const auto t = load(err);
    EXPECT_EQ(err,
              "\nError TNemtor::setup_data: unexpected data - missmatch in dangle file!"
              "\nError TNemtor::setup_data: unexpected data - not stacking pair in stack file!"
              "\nWarning TNemtor::setup_data: unexpected data - two matches in the tstacki file");
    expect_generated_tables(t->tables());
}

TEST_F(DataDir, LoopFileEndingEarlyOrWithSizesOutsideTheTable) {
    files_["loop.dgd"] = loop_file(5) + "0 9 9 9\n-3 9 9 9\n45 9.25 9.5 9\n6 9 9 9\n";
    std::string err;
    const auto model = load(err);
    const TNemTables& t = model->tables();
    EXPECT_EQ(err, "");
    EXPECT_FLOAT_EQ(t.bulge_dg[4], 3.25f);
    EXPECT_FLOAT_EQ(t.interior_dg[4], 2.25f);
    EXPECT_EQ(t.bulge_dg[5], kU);  // reading stopped after the size 45 line
    EXPECT_EQ(t.interior_dg[5], kU);
    EXPECT_EQ(t.interior_dg[29], kU);

    // A table that ends before size 30 is a truncated file (see BrokenFilesAreFatalConditions).
}

TEST_F(DataDir, WrongKindInBlockTableReaderIsOnlyReported) {
    write();
    TNemTables t;
    ::testing::internal::CaptureStderr();
    rdtable_mtx(t, path("stack.dgd"), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError TNemtor::rdtable_mtx: wrong file type! Data havn't read.");
    EXPECT_EQ(t.stack_dg.at(0, 0), kU);
}

namespace {

struct TFatalCase {
    const char* name;                                                 // test label
    std::function<void(std::map<std::string, std::string>&)> change;  // what to break
    std::string message;  // "%" stands for the data directory
};

}  // namespace

// The head of a text: its first `bytes` bytes, as `head -c` cuts a file.
std::string head(const std::string& text, std::size_t bytes) { return text.substr(0, bytes); }
// The text without its last line.
std::string without_last_line(const std::string& text) {
    return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}

// A data folder written before miscloop.dgd carried the multibranch terms still loads: the
// duplex tables are read as ever and the folding takes the stated defaults 3.4, 0, 0.4.
TEST_F(DataDir, MiscloopWithoutMultibranchTermsLoadsWithTheDefaults) {
    std::string& s = files_["miscloop.dgd"];
    s.erase(s.find("-->multibranch"), 28 + 14);  // the label line and "3.25 0.5 0.75\n"
    ASSERT_EQ(s.find("multibranch"), std::string::npos);
    std::string err;
    const auto model = load(err);
    EXPECT_EQ(err, "");
    const TNemTables& t = model->tables();
    expect_generated_tables(t);
    EXPECT_DOUBLE_EQ(model->initiation().dG, 1.75);
    EXPECT_FLOAT_EQ(t.ninio_f[3], 3.0f);
    EXPECT_FLOAT_EQ(t.multibranch_dg[0], 3.4f);
    EXPECT_FLOAT_EQ(t.multibranch_dg[1], 0.0f);
    EXPECT_FLOAT_EQ(t.multibranch_dg[2], 0.4f);
}

// Every broken or truncated file raises its message and ends nothing: the fatal condition is
// observed here in the test process itself.
TEST_F(DataDir, BrokenFilesAreFatalConditions) {
    const std::string unable = "\nUnable to open an input file: %/";
    const TFatalCase cases[] = {
        {"missing miscloop.dgd", [](auto& f) { f.erase("miscloop.dgd"); }, unable + "miscloop.dgd"},
        {"missing miscloop.dhd", [](auto& f) { f.erase("miscloop.dhd"); }, unable + "miscloop.dhd"},
        // A missing file stops loading before any later file is read.
        {"missing dangle.dgd, later stack asymmetric",
         [](auto& f) {
             f.erase("dangle.dgd");
             f["stack.dgd"] = stack_file(false, {}, {0, 3, 1, 2, "-9.00"});
         },
         unable + "dangle.dgd"},
        {"missing loop.dgd", [](auto& f) { f.erase("loop.dgd"); }, unable + "loop.dgd"},
        {"missing sint4.dhd", [](auto& f) { f.erase("sint4.dhd"); }, unable + "sint4.dhd"},
        {"missing tstacki.dhd", [](auto& f) { f.erase("tstacki.dhd"); }, unable + "tstacki.dhd"},
        {"missing asint1x2.dhd", [](auto& f) { f.erase("asint1x2.dhd"); }, unable + "asint1x2.dhd"},
        {"missing tandem", [](auto& f) { f.erase("tandem_innosine.prm"); },
         "\nUnable to open file %/tandem_innosine.prm"},
        {"missing istack", [](auto& f) { f.erase("stack_innosine.prm"); },
         "\nUnable to open file %/stack_innosine.prm"},
        // Block AT, row C, column G is AT/CG; its twin is GC/TA.
        {"asymmetric stack dG",
         [](auto& f) {
             f["stack.dgd"] = stack_file(false, {}, {0, 3, 1, 2, "-9.00"});
         },
         "\nError TNemtor::setup_data: asymetric data in stack_dg!"},
        {"asymmetric stack dH",
         [](auto& f) {
             f["stack.dhd"] = stack_file(true, {}, {2, 1, 3, 0, "-9.00"});
         },
         "\nError TNemtor::setup_data: asymetric data in stack_dh!"},
        {"asymmetric sint2 dG",
         [](auto& f) {
             f["sint2.dgd"] = sint2_file(false, {}, {5, 1, 0, 0, "-9.00"});
         },
         "\nError TNemtor::setup_data: asymetric data in sim2_dg!"},
        {"asymmetric sint2 dH",
         [](auto& f) {
             f["sint2.dhd"] = sint2_file(true, {}, {1, 5, 2, 2, "-9.00"});
         },
         "\nError TNemtor::setup_data: asymetric data in sim2_dh!"},
        {"asymmetric sint4 dH",
         [](auto& f) {
             f["sint4.dhd"] = sint4_file(true, {}, {15, 0, 1, 0, "-9.00"});
         },
         "\nError TNemtor::setup_data: unsymetric data in rdsim4_dg!"},
        // Block AT, row A, column A and its twin: block AA, row T, column A.
        {"asymmetric tstacki dH",
         [](auto& f) {
             f["tstacki.dhd"] = tstacki_file(true, {}, {0, 3, 0, 0, "-9.00"});
         },
         "\nError TNemtor::setup_data: asymetric data in tstacki_dh!"},
        {"asymmetric tstacki dG",
         [](auto& f) {
             f["tstacki.dgd"] = tstacki_file(false, {}, {0, 0, 3, 0, "-9.00"});
         },
         "\nError TNemtor::setup_data: asymetric data in tstacki_dg!"},
        {"stack ends before its last block row",
         [](auto& f) {
             f["stack.dgd"] = f["stack.dgd"].substr(0, f["stack.dgd"].rfind("5' --> 3'"));
         },
         "\nWrong the data file: %/stack.dgd"},
        {"dangle ends before its last block row",
         [](auto& f) {
             f["dangle.dgd"] = f["dangle.dgd"].substr(0, f["dangle.dgd"].rfind("5' --> 3'"));
         },
         "\nWrong the data file: %/dangle.dgd"},
        {"sint4 with 20 blocks",
         [](auto& f) {
             f["sint4.dgd"] = f["sint4.dgd"].substr(0, f["sint4.dgd"].find("\n            20\n"));
         },
         "\nWrong the data file: %/sint4.dgd"},
        {"loop header cut short", [](auto& f) { f["loop.dgd"] = "a\nb\nc\n"; },
         "\nError void TNemtor::rdloop_dg(): wrong loop file %/loop.dgd"},
        // Truncated files: every table and entry the model expects is required.
        // 39 + 42 + 9 bytes hold the title and the f(m) array; the cut falls in the next label.
        {"miscloop.dgd cut after 100 bytes",
         [](auto& f) { f["miscloop.dgd"] = head(f["miscloop.dgd"], 100); },
         "\nWrong the data file: %/miscloop.dgd: no entry \"terminal AT penalty\""},
        {"miscloop.dgd without its last line",
         [](auto& f) { f["miscloop.dgd"] = without_last_line(f["miscloop.dgd"]); },
         "\nWrong the data file: %/miscloop.dgd: no value for \"Intermolecular initiation free "
         "energy\""},
        {"miscloop.dgd without the f(m) array",
         [](auto& f) { f["miscloop.dgd"].erase(39, 42 + 9); },
         "\nWrong the data file: %/miscloop.dgd: no entry \"the f(m) array (see ninio for "
         "details)\""},
        {"miscloop.dgd with three f(m) values",
         [](auto& f) { f["miscloop.dgd"].replace(f["miscloop.dgd"].find("5 5 5 30"), 8, "5 5 5"); },
         "\nWrong the data file: %/miscloop.dgd: fewer than four values for \"the f(m) array (see "
         "ninio for "
         "details)\""},
        {"miscloop.dgd with two multibranch terms",
         [](auto& f) {
             std::string& s = f["miscloop.dgd"];
             s.replace(s.find("3.25 0.5 0.75"), 13, "3.25 0.5");
         },
         "\nWrong the data file: %/miscloop.dgd: fewer than three values for \"multibranch loop "
         "a, b, c\""},
        {"loop table without the hairpin of size 3",
         [](auto& f) {
             std::string& s = f["loop.dgd"];
             const std::size_t at = s.find("\n3\t") + 1;
             s.replace(at, s.find('\n', at) - at, "3\t1.75\t2.75\t.");
         },
         "\nWrong the data file: %/loop.dgd: no hairpin value for size 3"},
        // 36 + 23 bytes hold the title and the AT label; 60 bytes end on the "9" of the line below.
        {"miscloop.dhd cut inside the AT penalty",
         [](auto& f) { f["miscloop.dhd"] = head(f["miscloop.dhd"], 60); },
         "\nWrong the data file: %/miscloop.dhd: no value for \"terminal AT penalty\""},
        {"miscloop.dhd without the initiation",
         [](auto& f) { f["miscloop.dhd"] = head(f["miscloop.dhd"], 68); },
         "\nWrong the data file: %/miscloop.dhd: no entry \"Intermolecular initiation enthalpy\""},
        {"empty miscloop.dhd", [](auto& f) { f["miscloop.dhd"] = ""; },
         "\nWrong the data file: %/miscloop.dhd: no entry \"terminal AT penalty\""},
        {"tstacki.dhd without its last data row",
         [](auto& f) { f["tstacki.dhd"] = without_last_line(f["tstacki.dhd"]); },
         "\nWrong the data file: %/tstacki.dhd: the file ends inside a table block"},
        // Block 35 is never read: the file is cut before the last row of block 34.
        {"sint4.dhd without the last row of its last block",
         [](auto& f) {
             const std::string& s = f["sint4.dhd"];
             f["sint4.dhd"] = without_last_line(
                 s.substr(0, s.rfind('\n', s.find("\n            35\n") - 1) + 1));
         },
         "\nWrong the data file: %/sint4.dhd: the file ends inside a table block"},
        {"sint4.dgd with a short row",
         [](auto& f) {
             f["sint4.dgd"] = sint4_file(false, {}, {3, 0, 15, 0, ""});
         },
         "\nWrong the data file: %/sint4.dgd: a table row holds fewer than 16 values"},
        {"stack.dgd with a row cut short",
         [](auto& f) {
             f["stack.dgd"] = stack_file(false, {}, {3, 3, 3, 3, ""});
         },
         "\nWrong the data file: %/stack.dgd: a table row holds fewer than 16 cells"},
        {"loop table ending at size 12", [](auto& f) { f["loop.dgd"] = loop_file(12); },
         "\nError void TNemtor::rdloop_dg(): wrong loop file %/loop.dgd: the table ends before "
         "size 30"},
        {"tandem without its second section",
         [](auto& f) { f["tandem_innosine.prm"] = head(kTandem, kTandem.find("#Tandem self")); },
         "\nWrong the data file: %/tandem_innosine.prm: no section \"#Tandem self-complementary "
         "pairs\""},
        {"tandem with only entry II/AA",
         [](auto& f) {
             f["tandem_innosine.prm"] = "II/AA 1 2 3\n#Tandem self-complementary pairs\n";
         },
         "\nWrong the data file: %/tandem_innosine.prm: no entry II/AC"},
        {"tandem cut inside its second section",
         [](auto& f) { f["tandem_innosine.prm"] = head(kTandem, kTandem.find("IG/GI")); },
         "\nWrong the data file: %/tandem_innosine.prm: no entry IG/GI"},
        {"tandem entry without its enthalpy column",
         [](auto& f) {
             f["tandem_innosine.prm"] = zero_tandem_steps() + "#Tandem self-complementary pairs\n" +
                                        kZeroTandemPairs + "IT/TI 2.05\n";
         },
         "\nWrong the data file: %/tandem_innosine.prm: entry IT/TI lacks column 2"},
        // A 34-byte title and ten-byte lines: AA/TI .. AT/TI, AI/TA and AI/TC are whole, and
        // the cut leaves "AI/TG " without its numbers.
        {"istack cut after 100 bytes",
         [](auto& f) { f["stack_innosine.prm"] = head(f["stack_innosine.prm"], 100); },
         "\nWrong the data file: %/stack_innosine.prm: entry AI/TG lacks its dG and dH"},
        {"istack cut after 94 bytes",
         [](auto& f) { f["stack_innosine.prm"] = head(f["stack_innosine.prm"], 94); },
         "\nWrong the data file: %/stack_innosine.prm: no entry AI/TG"},
        {"istack entry without its enthalpy",
         [](auto& f) { f["stack_innosine.prm"] += "GI/CT -1.00\n"; },
         "\nWrong the data file: %/stack_innosine.prm: entry GI/CT lacks its dG and dH"},
    };
    for (const TFatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        set_style(TStyle{});
        c.change(files_);
        write();
        std::string message = c.message;
        const std::size_t at = message.find('%');
        if (at != std::string::npos) message.replace(at, 1, dir_.string());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(fatal_test::fatal_message([&] { TNemtor t(dir_.string()); }), message);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST(NemtorReaders, DirectCallsWithWrongArguments) {
    TNemTables t;
    setup_data(t, 11, 5, 2, 1, 3, 0.5f);
    EXPECT_EQ(t.asint12_dg.v[1 * 384 + 2 * 64 + 1 * 16 + 3 * 4 + 1], 0.5f);
    // Any second value for one asint1x2 cell ends loading, even an equal one.
    EXPECT_EQ(fatal_test::fatal_message([&] { setup_data(t, 11, 5, 2, 1, 3, 0.5f); }),
              "\nError TNemtor::setup_data: wrong index in asint12_dg!");
    setup_data(t, 12, 0, 0, 0, 0, 1.0f);
    EXPECT_EQ(fatal_test::fatal_message([&] { setup_data(t, 12, 0, 0, 0, 0, 2.0f); }),
              "\nError TNemtor::setup_data: wrong index in asint12_dh!");
    for (int kind : {4, 5, 10, 13, -1})
        EXPECT_EQ(fatal_test::fatal_message([&] { setup_data(t, kind, 0, 0, 0, 0, 1.0f); }),
                  "\nError TNemtor::setup_data: wrong file type!");
    // Cells outside the table layout hold nothing.
    setup_data(t, 0, 0, 4, 0, 0, 1.0f);
    setup_data(t, 11, 24, 0, 0, 0, 1.0f);
    setup_data(t, 2, 0, 0, 4, 0, 1.0f);
    for (int col : {0, 4})
        EXPECT_EQ(fatal_test::fatal_message([&] { read_tandem(t.tandem_dg, "no such file", col); }),
                  "\nError TNemtor::TTandemI::init(,int col): 'col' parameter is a column number "
                  "to read!");
}

TEST_F(DataDir, Sim4ReaderChecksItsKind) {
    write();
    TNemTables t;
    EXPECT_EQ(fatal_test::fatal_message([&] { rdsim4(t, path("sint4.dgd"), 2); }),
              "\nError TNemtor::rdsim4: wrong file type!");
}

TEST(ShippedData, LoadsWithoutAnyMessage) {
    const std::string dir = nemtor_test::shipped_data_dir();
    ASSERT_TRUE(fs::exists(fs::path(dir) / "stack.dgd")) << dir;
    ::testing::internal::CaptureStderr();
    const TNemtor model(dir);
    const TNemTables& t = model.tables();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // AA/TT and its strand twin TT/AA: -7.9 - 310.15 x (-22.2)/1000 = -1.01.
    EXPECT_FLOAT_EQ(t.stack_dg.at(0, 0), -1.01f);
    EXPECT_FLOAT_EQ(t.stack_dg.at(3, 3), -1.01f);
    // CG/GC and GC/CG differ.
    EXPECT_NE(t.stack_dg.at(1, 2), t.stack_dg.at(2, 1));
    for (int p1 = 0; p1 < 4; ++p1)
        for (int p2 = 0; p2 < 4; ++p2) {
            EXPECT_LT(t.stack_dg.at(p1, p2), 0.0f) << p1 << p2;
            EXPECT_LT(t.stack_dh.at(p1, p2), 0.0f) << p1 << p2;
        }
    for (int n = 0; n < 30; ++n) {
        EXPECT_NE(t.bulge_dg[n], kU) << n;
        if (n > 0) {
            EXPECT_NE(t.interior_dg[n], kU) << n;
        }
    }
}
