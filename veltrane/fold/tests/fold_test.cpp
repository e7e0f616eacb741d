// Folding of one strand: the minimum over every nested structure, checked against an
// exhaustive enumeration scored by a plain evaluator written here, and hand-worked hairpins.
#include "fold/fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "nemtor/TNemtor.h"
#include "nemtor/coding.h"
#include "nemtor/loader.h"

using namespace NearestNeighbour;

namespace {

const TNemtor& shipped_model() {
    static const TNemtor model(VELTRANE_TEST_DATA_DIR);
    return model;
}

// The shipped tables with the shipped fitted folding terms over them.
const TNemtor& fitted_model() {
    static const TNemtor model([] {
        TNemTables t;
        if (!fitted_fold_tables(shipped_model().tables(), VELTRANE_TEST_DATA_DIR, t))
            throw std::runtime_error("the data folder holds no fitted folding terms");
        return t;
    }());
    return model;
}

char complement(char x) { return x == 'a' ? 't' : x == 'c' ? 'g' : x == 'g' ? 'c' : 'a'; }

// A plain evaluator of the folding model: every loop of a structure found from its pair table
// and scored from the tables, with the model's small-loop lookups (1x1, 2x2, 1x2) as the
// only shared pieces.
class TEvaluator {
  public:
    TEvaluator(const TNemtor& model, const std::string& seq, double pair_dg)
        : m_(model),
          t_(model.tables()),
          seq_(seq),
          n_(static_cast<int>(seq.size())),
          pair_dg_(pair_dg) {
        s1_ = std::string(1, '\0') + seq + '\0';
        s2_ = std::string(1, '\0');
        for (int k = n_ - 1; k >= 0; --k) s2_.push_back(complement(seq[k]));
        s2_.push_back('\0');
        s_ = TStrands{s1_.data() + 1, s2_.data() + 1};
    }

    // Pair class 0..5 of letters i < j, -1 when they cannot pair (G.T only when the model
    // forms it).
    int cls(int i, int j) const {
        const int c = pair_class(seq_[i], complement(seq_[j]));
        return c >= 0 && (c <= 3 || (c <= 5 && t_.fold.gt_pairs)) ? c : -1;
    }
    bool watson_crick(int i, int j) const { return cls(i, j) >= 0 && cls(i, j) <= 3; }

    // (dG, dH) of the structure, or valid = false when it holds a loop the model refuses.
    bool score(const std::vector<int>& pt, double& dG, double& dH) const {
        dG = dH = 0;
        int pairs = 0;
        for (int i = 0; i < n_; ++i) {
            if (pt[i] < i) continue;
            ++pairs;
            if (!loop(pt, i, pt[i], dG, dH)) return false;
        }
        for (int i = 0; i < n_; ++i) {  // exterior: an end penalty per helix
            if (pt[i] > i) {
                at(i, dG, dH);
                i = pt[i];
            }
        }
        dG += pairs * pair_dg_;
        return true;
    }

  private:
    TPos P(int i, int j) const { return TPos{i, n_ - 1 - j}; }
    static int code(char x) { return x == 'a' ? 0 : x == 'c' ? 1 : x == 'g' ? 2 : 3; }
    void at(int i, double& dG, double& dH) const {
        if (seq_[i] == 'a' || seq_[i] == 't') {
            dG += t_.terminal_at.dG;
            dH += t_.terminal_at.dH;
        }
    }
    // Terminal mismatch of a closing pair (i, j) with the letters (x, y) inside it, from the
    // table row of the pair as read from outside the loop.
    void mismatch(int row, int x, int y, double& dG, double& dH) const {
        const int m = aligned_mismatch(seq_[x], complement(seq_[y]));
        dG += t_.tstacki_dg[row][m];
        dH += t_.tstacki_dh[row][m];
    }
    bool loop(const std::vector<int>& pt, int i, int j, double& dG, double& dH) const {
        std::vector<int> branches;
        int unpaired = 0;
        for (int k = i + 1; k < j; ++k) {
            if (pt[k] > k) {
                branches.push_back(k);
                k = pt[k];
            } else {
                ++unpaired;
            }
        }
        if (branches.empty()) {  // hairpin
            if (unpaired < 3) return false;
            dG += t_.hairpin_dg[std::min(unpaired, 30) - 1];
            dH += t_.fold.hairpin_dh[std::min(unpaired, 30) - 1];
            if (unpaired > 30) dG += 1.9872e-3 * 310.15 * std::log(unpaired / 30.0);
            if (t_.fold.hairpin_mismatch_set) {
                // fitted: the hairpin's own first-mismatch table, complementary letters too,
                // and the bonus of a listed triloop or tetraloop
                const int cell = code(seq_[i + 1]) * 4 + code(seq_[j - 1]);
                dG += t_.fold.hairpin_mismatch_dg[cls(i, j)][cell];
                dH += t_.fold.hairpin_mismatch_dh[cls(i, j)][cell];
                const auto it = t_.fold.hairpin_special.find(seq_.substr(i, j - i + 1));
                if (unpaired <= 4 && it != t_.fold.hairpin_special.end()) {
                    dG += it->second.dG;
                    dH += it->second.dH;
                }
            } else if (!watson_crick(i + 1, j - 1)) {
                mismatch(cls(i, j), i + 1, j - 1, dG, dH);
            }
            at(i, dG, dH);
            return true;
        }
        if (branches.size() == 1) {
            const int k = branches[0], l = pt[k];
            const int u1 = k - i - 1, u2 = j - l - 1;
            TdGdH e;
            if (u1 == 0 && u2 == 0) {
                e = TdGdH(t_.stack_dg.at(cls(i, j), cls(k, l)),
                          t_.stack_dh.at(cls(i, j), cls(k, l)));
            } else if (u1 == 0 || u2 == 0) {
                const int u = u1 + u2;
                e = TdGdH(t_.bulge_dg[u - 1], t_.fold.bulge_dh[u - 1]);
                if (u == 1) {
                    e += TdGdH(t_.stack_dg.at(cls(i, j), cls(k, l)),
                               t_.stack_dh.at(cls(i, j), cls(k, l)));
                } else {
                    at(i, e.dG, e.dH);
                    at(k, e.dG, e.dH);
                }
            } else {
                if (watson_crick(i + 1, j - 1) || watson_crick(k - 1, l + 1)) return false;
                if (u1 == 1 && u2 == 1) {
                    e = m_.get_sim2(s_, P(k, l));
                } else if (u1 == 2 && u2 == 2) {
                    e = m_.sim4(s_, P(k, l));
                } else if (u1 + u2 == 3 && (u1 == 1 || u2 == 1)) {
                    e = m_.asint12(s_, P(k, l), u1);
                } else {
                    const int u = u1 + u2;
                    double g = t_.interior_dg[u - 1];
                    if (u1 != u2)
                        g += std::min<double>(
                            t_.max_correction,
                            std::abs(u1 - u2) * t_.ninio_f[std::min({u1, u2, 4}) - 1]);
                    e = TdGdH(g, 0);
                    mismatch(cls(i, j), i + 1, j - 1, e.dG, e.dH);
                    mismatch(reverse_pair(cls(k, l)), l + 1, k - 1, e.dG, e.dH);
                }
            }
            dG += e.dG;
            dH += e.dH;
            return true;
        }
        // multibranch: a + b * unpaired + c * (branches + closing pair), end penalties
        dG += t_.multibranch_dg[0] + t_.multibranch_dg[1] * unpaired +
              t_.multibranch_dg[2] * static_cast<double>(branches.size() + 1);
        at(i, dG, dH);
        for (int k : branches) at(k, dG, dH);
        return true;
    }

    const TNemtor& m_;
    const TNemTables& t_;
    std::string seq_;
    int n_;
    double pair_dg_;
    std::string s1_, s2_;
    TStrands s_{nullptr, nullptr};
};

// Calls visit with the pair table of every nested structure of the strand: pairs of classes
// 0..5, at least three letters in every hairpin.
void enumerate(const TEvaluator& ev, int n,
               const std::function<void(const std::vector<int>&)>& visit) {
    std::vector<int> pt(n, -1);
    // Places pairs in [from, to): the first position either stays unpaired or pairs.
    std::function<void(int, int, const std::function<void()>&)> place =
        [&](int from, int to, const std::function<void()>& done) {
            if (to - from < 5) {
                done();
                return;
            }
            place(from + 1, to, done);
            for (int j = from + 4; j < to; ++j) {
                if (ev.cls(from, j) < 0) continue;
                pt[from] = j;
                pt[j] = from;
                place(from + 1, j, [&, j] { place(j + 1, to, done); });
                pt[from] = pt[j] = -1;
            }
        };
    place(0, n, [&] { visit(pt); });
}

std::vector<int> pair_table(const std::string& db) {
    std::vector<int> pt(db.size(), -1), open;
    for (int k = 0; k < static_cast<int>(db.size()); ++k) {
        if (db[k] == '(') open.push_back(k);
        if (db[k] == ')') {
            pt[k] = open.back();
            pt[open.back()] = k;
            open.pop_back();
        }
    }
    return pt;
}

// The folded result scored by the evaluator, and the exhaustive minimum, for one strand. A
// model that reports unstable structures returns the best structure with a pair when none is
// below 0, unless that one melts at or below 0 C.
void expect_exact(const TNemtor& model, const std::string& seq, double pair_entropy) {
    const double pair_dg = -kTref * pair_entropy * model.tables().fold.salt_share;
    const TEvaluator ev(model, seq, pair_dg);
    double best = 0;           // the open strand
    double best_paired = 1e9;  // the best structure holding a pair
    std::size_t structures = 0;
    enumerate(ev, static_cast<int>(seq.size()), [&](const std::vector<int>& pt) {
        double g, h;
        ++structures;
        if (!ev.score(pt, g, h)) return;
        if (g < best) best = g;
        if (std::count(pt.begin(), pt.end(), -1) < static_cast<long>(pt.size()) && g < best_paired)
            best_paired = g;
    });
    const TFoldResult f = fold_strand(model, seq.data(), seq.size(), pair_entropy);
    ASSERT_TRUE(f.energy.is_ok()) << seq;
    if (best == 0 && model.tables().fold.unstable_structures && f.pairs > 0) {
        best = best_paired;
        EXPECT_GT(fold_tm(f), 0) << seq << " " << f.structure;
    }
    EXPECT_NEAR(f.energy.dG, best, 1e-9) << seq << " " << f.structure << " of " << structures;
    double g, h;
    ASSERT_TRUE(ev.score(pair_table(f.structure), g, h)) << seq << " " << f.structure;
    EXPECT_NEAR(f.energy.dG, g, 1e-9) << seq << " " << f.structure;
    EXPECT_NEAR(f.energy.dH, h, 1e-9) << seq << " " << f.structure;
    EXPECT_EQ(f.pairs, static_cast<int>(std::count(f.structure.begin(), f.structure.end(), '(')));
    if (f.pairs == 0) {
        EXPECT_EQ(f.energy.dG, 0.0);
        EXPECT_EQ(f.energy.dH, 0.0);
    }
}

std::string random_strand(std::mt19937& gen, int n, bool structured) {
    std::uniform_int_distribution<int> base(0, 3);
    std::string s(n, 'a');
    for (char& c : s) c = "acgt"[base(gen)];
    if (structured && n >= 11) {  // plant a short stem so that many strands fold
        const int stem = n >= 13 ? 4 : 3, left = base(gen) % 2;
        const int right = n - 1 - base(gen) % 2;
        for (int k = 0; k < stem; ++k) s[right - k] = complement(s[left + k]);
    }
    return s;
}

}  // namespace

TEST(FoldExact, MinimumEqualsTheExhaustiveMinimumOfThePlainEvaluator) {
    // the published rules and the fitted terms
    for (const TNemtor* model : {&shipped_model(), &fitted_model()}) {
        std::mt19937 gen(20261213);
        std::uniform_int_distribution<int> length(8, 16);
        int folded = 0;
        for (int k = 0; k < 300; ++k) {
            const std::string s = random_strand(gen, length(gen), k % 2 == 0);
            expect_exact(*model, s, 0.0);
            folded += fold_strand(*model, s.data(), s.size(), 0.0).pairs > 0;
        }
        // the check means something only when many strands fold
        EXPECT_GT(folded, 60);
    }
}

TEST(FoldExact, SaltTermPerPairAtLowSodium) {
    // 0.368 cal/(mol K) per pair times ln(0.05 mol/l), in kcal/(mol K)
    const double pair_entropy = 0.368e-3 * std::log(0.05);
    for (const TNemtor* model : {&shipped_model(), &fitted_model()}) {
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> length(10, 16);
        for (int k = 0; k < 40; ++k)
            expect_exact(*model, random_strand(gen, length(gen), true), pair_entropy);
    }
}

TEST(FoldExact, StrandsRichInGTAndLongLoopsUnderTheFittedTerms) {
    // G and T only (G.T forms no pair in the fitted folding) and strands with room for the
    // longer loops whose size terms were not fitted
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int k = 0; k < 40; ++k) {
        std::string s(14, 'g');
        for (char& c : s) c = "gtca"[coin(gen) % (k % 2 == 0 ? 2 : 4)];
        expect_exact(fitted_model(), s, 0.368e-3 * std::log(0.063));
    }
}

TEST(FoldHandWorked, HairpinsWithAFourBaseLoopABulgeAndAMultibranchLoop) {
    // Free energies dG37 = dH - 310.15 dS / 1000 of the published tables (kcal/mol):
    // stacks GG/CC -8.0 + 310.15 x 0.0199 = -1.83, GC/CG -9.8 + 310.15 x 0.0244 = -2.23,
    // CG/GC -10.6 + 310.15 x 0.0272 = -2.16 (SantaLucia 1998); terminal mismatch CT/GT
    // -6.10 + 310.15 x 0.0169 = -0.86 (C.G closing a T.T); hairpin loop of 4: 3.5, bulge of 1:
    // 2.17 (the shipped loop table); no A.T end penalty (every helix ends in G.C or C.G).
    struct TCase {
        const char* strand;
        const char* structure;
        double dG;
    };
    const TCase cases[] = {
        // GGGC TTTT GCCC: GG/CC twice, GC/CG, loop 3.5 + CT/GT -0.86
        // = -1.83 - 1.83 - 2.23 + 3.5 - 0.86 = -3.25
        {"GGGCTTTTGCCC", "((((....))))", -3.25},
        // GGAGC TTTT GCCC, the A bulged: GG/CC, bulge 2.17 + GG/CC across it, GC/CG,
        // loop 3.5 + CT/GT = -1.83 + 2.17 - 1.83 - 2.23 + 3.5 - 0.86 = -1.08
        {"GGAGCTTTTGCCC", "((.((....))))", -1.08},
        // A three-way junction: the closing stem GGGC/GCCC (0-3, 31-34), the arms AGAC TTTT
        // GTCT (4-15) and GTGC TTTT GCAC (18-29), AG and A unpaired in the loop.
        // Stem: GG/CC x2 + GC/CG = -1.83 - 1.83 - 2.23 = -5.89.
        // Loop: a + 3c = 3.4 + 3 x 0.4 = 4.6 (b = 0), A.T penalty of the A-T branch 0.06: 4.66.
        // Arm 1: AG/TC -7.8 + 310.15 x 0.0210 = -1.29, GA/CT -8.2 + 310.15 x 0.0222 = -1.31,
        // AC/TG -8.4 + 310.15 x 0.0224 = -1.45, loop 3.5 - 0.86 = 2.64: -1.41.
        // Arm 2: GT/CA -1.45, TG/AC -8.5 + 310.15 x 0.0227 = -1.46, GC/CG -2.23, loop 2.64: -2.50.
        // Total: -5.89 + 4.66 - 1.41 - 2.50 = -5.14
        {"GGGCAGACTTTTGTCTAGGTGCTTTTGCACAGCCC", "((((((((....))))..((((....)))).))))", -5.14},
    };
    for (const TCase& c : cases) {
        const TFoldResult f =
            fold_strand(shipped_model(), c.strand, std::string(c.strand).size(), 0);
        EXPECT_EQ(f.structure, c.structure) << c.strand;
        EXPECT_NEAR(f.energy.dG, c.dG, 1e-5) << c.strand;  // tables hold single precision
    }
}

TEST(FoldHandWorked, EnthalpyEntropyAndMeltingTemperatureOfTheFourBaseLoopHairpin) {
    // dH = 2 x -8.0 + -9.8 + -6.10 = -31.9 (loops have no enthalpy); at 1 mol/l Na+
    // dS = (-31.9 + 3.25) / 310.15 = -0.092375 kcal/(mol K), Tm = -31.9 / dS - 273.15 = 72.18 C.
    // (The tables hold single precision: 1e-5 kcal/mol, 1e-4 C.)
    const TFoldResult f = fold_strand(shipped_model(), "GGGCTTTTGCCC", 12, 0);
    EXPECT_NEAR(f.energy.dH, -31.9, 1e-5);
    EXPECT_NEAR(fold_entropy(f), (-31.9 + 3.25) / 310.15, 1e-7);
    EXPECT_NEAR(fold_tm(f), -31.9 / ((-31.9 + 3.25) / 310.15) - 273.15, 1e-4);
    // Below 1 mol/l each of the 4 pairs adds 0.368 ln[Na+] cal/(mol K) to dS and so
    // -310.15 x that to dG: at 0.1 mol/l +0.2628 kcal/mol per pair.
    const double s = 0.368e-3 * std::log(0.1);
    const TFoldResult low = fold_strand(shipped_model(), "GGGCTTTTGCCC", 12, s);
    EXPECT_NEAR(low.energy.dG, -3.25 - 4 * 310.15 * s, 1e-5);
    EXPECT_NEAR(fold_entropy(low), fold_entropy(f) + 4 * s, 1e-12);
}

TEST(FoldEdges, StrandsThatCannotFoldOrCannotBeRead) {
    // Poly-T cannot pair; a strand too short for a hairpin; a weak stem above 0.
    for (const char* s : {"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", "GCGTTGC", "GATTTTTC", "a"}) {
        const TFoldResult f = fold_strand(shipped_model(), s, std::string(s).size(), 0);
        EXPECT_TRUE(f.energy.is_ok()) << s;
        EXPECT_EQ(f.pairs, 0) << s;
        EXPECT_EQ(f.energy.dG, 0.0) << s;
        EXPECT_EQ(f.energy.dH, 0.0) << s;
        EXPECT_EQ(f.structure, std::string(std::string(s).size(), '.')) << s;
        EXPECT_TRUE(std::isnan(fold_tm(f))) << s;
    }
    // Letters outside a c g t, an empty strand, one beyond the longest: bad input.
    const std::string long_strand(kMaxFoldLength + 1, 'a');
    for (const std::string& s : {std::string("GGGCNTTGCCC"), std::string("GGGC-TTTGCCC"),
                                 std::string("GGGUUUUCCC"), std::string(), long_strand}) {
        const TFoldResult f = fold_strand(shipped_model(), s.data(), s.size(), 0);
        EXPECT_FALSE(f.energy.is_ok()) << s;
        EXPECT_NE(f.energy.flags & (1 << E_INPUT_NM), 0) << s;
        EXPECT_EQ(f.pairs, 0);
    }
    // Upper and lower case fold alike.
    const TFoldResult up = fold_strand(shipped_model(), "GGGCTTTTGCCC", 12, 0);
    const TFoldResult low = fold_strand(shipped_model(), "gggcttttgccc", 12, 0);
    EXPECT_EQ(up.structure, low.structure);
    EXPECT_EQ(up.energy.dG, low.energy.dG);
}

TEST(FoldEdges, LongLoopsAndLongStrands) {
    // A 40-letter hairpin loop (beyond the table: size 30 + R T ln(40/30)) and a 200-mer: the
    // returned structure scores what is returned (evaluated here, loops up to 30 only).
    std::string s = "GGGGCGC" + std::string(40, 't') + "GCGCCCC";
    const TFoldResult f = fold_strand(shipped_model(), s.data(), s.size(), 0);
    const double loop =
        shipped_model().tables().hairpin_dg[29] + 1.9872e-3 * 310.15 * std::log(40.0 / 30.0);
    EXPECT_EQ(f.structure, "(((((((" + std::string(40, '.') + ")))))))");
    // stacks GG/CC x3, GC/CG, CG/GC, GC/CG; C.G closing T.T: -0.86
    EXPECT_NEAR(f.energy.dG, 3 * -1.83 - 2.23 - 2.16 - 2.23 + loop - 0.86, 1e-5);

    std::mt19937 gen(3);
    const std::string r = random_strand(gen, 200, false);
    const TFoldResult g = fold_strand(shipped_model(), r.data(), r.size(), 0);
    ASSERT_TRUE(g.energy.is_ok());
    double dG, dH;
    const TEvaluator ev(shipped_model(), r, 0);
    ASSERT_TRUE(ev.score(pair_table(g.structure), dG, dH));
    EXPECT_NEAR(g.energy.dG, dG, 1e-9);
    EXPECT_NEAR(g.energy.dH, dH, 1e-9);
    EXPECT_LT(g.energy.dG, 0);
}

namespace {

// (dG37, dH) of each line of the shipped fitted set, by "term motif", read here on its own.
std::map<std::string, std::pair<double, double>> fitted_lines() {
    std::map<std::string, std::pair<double, double>> out;
    std::ifstream in(std::string(VELTRANE_TEST_DATA_DIR) + "/fold_fitted.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("term\t", 0) == 0) continue;
        std::istringstream f(line);
        std::string term, motif;
        double g, h;
        f >> term >> motif >> g >> h;
        out[term + " " + motif] = {g, h};
    }
    return out;
}

}  // namespace

TEST(FoldFitted, HairpinsScoredFromTheLinesOfTheFittedSet) {
    // Each case names the lines of fold_fitted.tsv its designed structure adds up (stacks
    // written in their listed reading), at 63 mM Na+ with the set's salt term per pair.
    struct TCase {
        const char* strand;
        const char* structure;
        std::vector<const char*> terms;
    };
    const TCase cases[] = {
        // GCGA CCGG TCGC: the loop CCGG, closed by A.T, whose first and last letters C and G
        // pair (the complementary-end loop that the published rules give no mismatch term);
        // the A.T closing pair takes the A.T penalty
        {"GCGACCGGTCGC",
         "((((....))))",
         {"stack GC/CG", "stack CG/GC", "stack GA/CT", "hairpin_loop 4", "hairpin_mismatch AC/TG",
          "hairpin_special ACCGGT", "terminal_penalty AT"}},
        // the study's hairpin BC4: the loop GAAA closed by A.T, an A.T end outside: two
        // A.T penalties
        {"AGAACCAGAAATGGTTCT",
         "(((((((....)))))))",
         {"stack AG/TC", "stack GA/CT", "stack AA/TT", "stack AC/TG", "stack CC/GG", "stack CA/GT",
          "hairpin_loop 4", "hairpin_mismatch AG/TA", "hairpin_special AGAAAT",
          "terminal_penalty AT", "terminal_penalty AT"}},
    };
    const auto lines = fitted_lines();
    ASSERT_FALSE(lines.empty());
    const double share = lines.at("salt_entropy_per_pair ln_Na").first;  // cal/(mol K)
    for (const TCase& c : cases) {
        double g = 0, h = 0;
        for (const char* t : c.terms) {
            const auto it = lines.find(t);
            if (it == lines.end()) continue;  // a special loop the set does not list adds nothing
            g += it->second.first;
            h += it->second.second;
        }
        const int pairs = static_cast<int>(std::string(c.structure).find('.'));
        g += pairs * -310.15 * share * 1e-3 * std::log(0.063);
        const double per_pair = 0.368e-3 * std::log(0.063);  // the duplex term the caller gives
        const TFoldResult f =
            fold_strand(fitted_model(), c.strand, std::string(c.strand).size(), per_pair);
        EXPECT_EQ(f.structure, c.structure) << c.strand;
        EXPECT_NEAR(f.energy.dG, g, 1e-4) << c.strand;  // the tables hold single precision
        EXPECT_NEAR(f.energy.dH, h, 1e-4) << c.strand;
    }
}

TEST(FoldFitted, SevenPairHairpinsMoveTwelveDegreesFrom63mMTo1M) {
    // Measured: hairpins with 7-pair stems melt 12.0 C higher at 1 M than at 63 mM Na+ (UV
    // melts). The fitted set's salt term must give 12 +- 1.5 C on such hairpins (the study's
    // designs BC4 and BC5 and two with G.C-rich stems).
    double sum = 0;
    const char* strands[] = {"AGAACCAGAAATGGTTCT", "AGTAACTGAAAAGTTACT", "CGCATGCGAAAGCATGCG",
                             "GACTCGAGAAATCGAGTC"};
    for (const char* s : strands) {
        const TFoldResult low = fold_strand(fitted_model(), s, 18, 0.368e-3 * std::log(0.063));
        const TFoldResult high = fold_strand(fitted_model(), s, 18, 0.0);
        ASSERT_EQ(low.pairs, 7) << s << " " << low.structure;
        ASSERT_EQ(high.pairs, 7) << s << " " << high.structure;
        sum += fold_tm(high) - fold_tm(low);
    }
    EXPECT_NEAR(sum / 4, 12.0, 1.5);
}

TEST(FoldFitted, GTFormsNoPairAndTheShippedFolderHoldsTheSet) {
    // CTCCGGAGGTGGAGG: the published rules close a hairpin with a G.T pair; the fitted
    // folding pairs no G with T, so no loop is closed by one.
    const std::string s = "CTCCGGAGGTGGAGG";
    const auto has_gt = [&](const TFoldResult& f) {
        std::vector<int> pt = pair_table(f.structure);
        for (int i = 0; i < static_cast<int>(s.size()); ++i)
            if (pt[i] > i && ((s[i] == 'G' && s[pt[i]] == 'T') || (s[i] == 'T' && s[pt[i]] == 'G')))
                return true;
        return false;
    };
    EXPECT_TRUE(has_gt(fold_strand(shipped_model(), s.data(), s.size(), 0)));
    EXPECT_FALSE(has_gt(fold_strand(fitted_model(), s.data(), s.size(), 0)));
    EXPECT_FALSE(fitted_model().tables().fold.gt_pairs);
    EXPECT_TRUE(shipped_model().tables().fold.gt_pairs);
}
