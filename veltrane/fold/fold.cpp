// Zuker-style folding of one strand. The strand is read as a duplex with itself: strand 1 is
// the strand, strand 2 its reverse complement, so the pair of letters i < j is the column
// (i, n-1-j) of the model's lookups and every loop is scored by the duplex model's own rules.
//
// V(i, j): best structure of i..j closed by the pair (i, j).
// M(i, j): best part of a multibranch loop inside i..j holding at least one branch.
// F(j):    best structure of 0..j-1 (exterior loop, free).
#include "fold/fold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "dgdh/units.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/coding.h"

namespace NearestNeighbour {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kMinHairpin = 3;  // fewest unpaired letters of a hairpin loop

// Upper triangle i <= j of an n x n table, column by column (rows of one column adjacent).
class TTri {
  public:
    explicit TTri(std::size_t n) : cells_(n * (n + 1) / 2, kInf) {}
    double& at(int i, int j) { return cells_[idx(i, j)]; }
    double at(int i, int j) const { return cells_[idx(i, j)]; }

  private:
    static std::size_t idx(int i, int j) {
        return static_cast<std::size_t>(j) * (static_cast<std::size_t>(j) + 1) / 2 +
               static_cast<std::size_t>(i);
    }
    std::vector<double> cells_;
};

// The tables of one folding and the terms shared by filling and tracing back, so that both
// compute every candidate with the same operations.
class TFolder {
  public:
    TFolder(const TNemtor& model, std::string seq, double pair_dg)
        : model_(model),
          seq_(std::move(seq)),
          n_(static_cast<int>(seq_.size())),
          pair_dg_(pair_dg),
          V_(seq_.size()),
          M_(seq_.size()),
          open_(seq_.size()),
          close_(seq_.size()),
          F_(seq_.size() + 1, 0.0),
          G_(seq_.size() + 1, kInf),
          can_pair_(seq_.size() * seq_.size(), 0) {
        // strand 1 and strand 2 each with a NUL before and after
        s1_ = std::string(1, '\0') + seq_ + '\0';
        s2_ = std::string(1, '\0');
        for (int k = n_ - 1; k >= 0; --k) s2_.push_back(complement(seq_[k]));
        s2_.push_back('\0');
        s_ = TStrands{s1_.data() + 1, s2_.data() + 1};
        const auto& mb = model_.tables().multibranch_dg;
        mb_a_ = mb[0];
        mb_b_ = mb[1];
        mb_c_ = mb[2];
        const bool gt_pairs = model_.tables().fold.gt_pairs;
        at_.resize(seq_.size());
        for (int i = 0; i < n_; ++i) at_[i] = model_.end_penalty(s_, P(i, n_ - 1)).dG;
        for (int i = 0; i < n_; ++i)
            for (int j = i + kMinHairpin + 1; j < n_; ++j) {
                const int c = pair_class(s_.s1[i], s_.s2[n_ - 1 - j]);
                can_pair_[i * seq_.size() + j] = c >= 0 && (c <= 3 || (c <= 5 && gt_pairs));
            }
        std::fill(&loop_size_[0][0], &loop_size_[0][0] + sizeof loop_size_ / sizeof(double),
                  std::numeric_limits<double>::quiet_NaN());
        for (int u1 = 0; u1 <= kMaxInteriorLoop; ++u1)
            for (int u2 = 0; u1 + u2 <= kMaxInteriorLoop; ++u2)
                if ((u1 > 0 || u2 > 0) && loop_state(u1, u2) == ST_OPEN)
                    kind_[u1][u2] = (u1 > 0 && u2 > 0) ? kGenericLoop : kLongBulge;
    }

    void fill();
    TFoldResult trace() const;

  private:
    TPos P(int i, int j) const { return TPos{i, n_ - 1 - j}; }
    bool can_pair(int i, int j) const {
        return can_pair_[static_cast<std::size_t>(i) * seq_.size() + j] != 0;
    }
    // Free energy of a term, infinite when the model gives no usable value.
    static double usable(const TdGdH& e) { return e.is_ok() ? e.dG : kInf; }

    // The terminal mismatch of (i, j) on the loop side, or infinity when the facing letters
    // pair (no loop of the model then).
    double open_term(int i, int j) const {
        return model_.facing_letters_pair(s_, P(i, j), true)
                   ? kInf
                   : usable(model_.iloopapp_open(s_, P(i, j)));
    }
    double close_term(int k, int l) const {
        // a pair at either end of the strand closes no loop on its outer side
        return k == 0 || l == n_ - 1 || model_.facing_letters_pair(s_, P(k, l), false)
                   ? kInf
                   : usable(model_.iloopapp_close(s_, P(k, l)));
    }

    // The loop between (i, j) and (k, l) without V(k, l): a stack, a loop scored from the cached
    // size and end terms, or any other loop through the model.
    double interior(int i, int j, int k, int l) const {
        const int u1 = k - i - 1, u2 = j - l - 1;
        if (u1 == 0 && u2 == 0) return usable(model_.get_stack(s_, P(i, j), P(k, l)));
        switch (kind_[u1][u2]) {
            case kGenericLoop:
                return loop_size(u1, u2) + (close_.at(k, l) + open_.at(i, j));
            case kLongBulge:
                return loop_size(u1, u2) + at_[k] + at_[i];
            default:
                break;
        }
        return usable(model_.interior_loop(s_, P(i, j), P(k, l)));
    }
    // The same loop with its enthalpy.
    TdGdH interior_energy(int i, int j, int k, int l) const {
        if (k == i + 1 && l == j - 1) return model_.get_stack(s_, P(i, j), P(k, l));
        return model_.interior_loop(s_, P(i, j), P(k, l));
    }
    // The model's size term of a loop, looked up once per folding (a short strand needs few).
    double loop_size(int u1, int u2) const {
        double& c = loop_size_[u1][u2];
        if (std::isnan(c)) c = model_.loop(u1, u2).dG;
        return c;
    }
    double hairpin(int i, int j) const { return usable(model_.hairpin(s_, P(i, j), j - i - 1)); }
    // Multibranch loop closed by (i, j) with its split after u: a + c + end penalty + parts.
    double multi(int i, int j, int u) const {
        return mb_a_ + mb_c_ + at_[i] + (M_.at(i + 1, u) + M_.at(u + 1, j - 1));
    }
    double branch(int i, int j) const { return V_.at(i, j) + mb_c_ + at_[i]; }
    double exterior(int i, int j) const { return F_[i] + (V_.at(i, j) + at_[i]); }

    void trace_pair(int i, int j, TFoldResult& r) const;
    void trace_multi(int i, int j, TFoldResult& r) const;

    const TNemtor& model_;
    std::string seq_;
    int n_;
    double pair_dg_;  // salt free energy of one base pair
    std::string s1_, s2_;
    TStrands s_{nullptr, nullptr};
    TTri V_, M_, open_, close_;
    std::vector<double> F_;
    std::vector<double> G_;  // G(j): best structure of 0..j-1 holding at least one pair
    std::vector<unsigned char> can_pair_;
    std::vector<double> at_;  // end penalty of a pair by its 5' letter
    // Loops the model scores by size and ends (loop_state ST_OPEN), from cached terms in the
    // model's order: an internal loop size + (3' end + 5' end), a longer bulge size + end
    // penalty of the inner pair + that of the outer pair.
    enum : unsigned char { kModelLoop, kGenericLoop, kLongBulge };
    unsigned char kind_[kMaxInteriorLoop + 1][kMaxInteriorLoop + 1] = {};
    mutable double loop_size_[kMaxInteriorLoop + 1][kMaxInteriorLoop + 1];  // NaN: not yet
    double mb_a_ = 0, mb_b_ = 0, mb_c_ = 0;
};

void TFolder::fill() {
    for (int j = 0; j < n_; ++j) {
        for (int i = j; i >= 0; --i) {
            if (can_pair(i, j)) {
                // terms of (i, j) as the outer pair and as the inner pair of a loop
                open_.at(i, j) = open_term(i, j);
                close_.at(i, j) = close_term(i, j);
                double best = hairpin(i, j);
                // inner pairs (k, l) column by column: V(k, l) is infinite unless they pair
                for (int l = j - 1; l > i + 1 + kMinHairpin; --l) {
                    const int u2 = j - l - 1;
                    if (u2 > kMaxInteriorLoop) break;
                    const int last = std::min(l - kMinHairpin - 1, i + 1 + kMaxInteriorLoop - u2);
                    const double* column = &V_.at(0, l);
                    for (int k = i + 1; k <= last; ++k) {
                        const double v = column[k];
                        if (v == kInf) continue;
                        const double e = interior(i, j, k, l) + v;
                        if (e < best) best = e;
                    }
                }
                for (int u = i + 2 + kMinHairpin; u < j - 2 - kMinHairpin; ++u) {
                    const double e = multi(i, j, u);
                    if (e < best) best = e;
                }
                V_.at(i, j) = best + pair_dg_;
            }
            // multibranch parts
            double m = kInf;
            if (V_.at(i, j) < kInf) m = branch(i, j);
            if (i < j) {
                const double a = M_.at(i + 1, j) + mb_b_, b = M_.at(i, j - 1) + mb_b_;
                if (a < m) m = a;
                if (b < m) m = b;
                for (int u = i; u < j; ++u) {
                    const double e = M_.at(i, u) + M_.at(u + 1, j);
                    if (e < m) m = e;
                }
            }
            M_.at(i, j) = m;
        }
        // exterior loop
        double f = F_[j], g = G_[j];
        for (int i = 0; i < j; ++i) {
            if (V_.at(i, j) == kInf) continue;
            const double e = exterior(i, j);
            if (e < f) f = e;
            if (e < g) g = e;
        }
        F_[j + 1] = f;
        G_[j + 1] = g;
    }
}

void TFolder::trace_pair(int i, int j, TFoldResult& r) const {
    r.structure[i] = '(';
    r.structure[j] = ')';
    ++r.pairs;
    // every candidate is recomputed exactly as when V(i, j) was filled
    const double target = V_.at(i, j);
    if (hairpin(i, j) + pair_dg_ == target) {
        r.energy += model_.hairpin(s_, P(i, j), j - i - 1);
        return;
    }
    for (int l = j - 1; l > i + 1 + kMinHairpin; --l) {
        const int u2 = j - l - 1;
        if (u2 > kMaxInteriorLoop) break;
        const int last = std::min(l - kMinHairpin - 1, i + 1 + kMaxInteriorLoop - u2);
        for (int k = i + 1; k <= last; ++k) {
            if (V_.at(k, l) == kInf) continue;
            if ((interior(i, j, k, l) + V_.at(k, l)) + pair_dg_ == target) {
                r.energy += interior_energy(i, j, k, l);
                trace_pair(k, l, r);
                return;
            }
        }
    }
    for (int u = i + 2 + kMinHairpin; u < j - 2 - kMinHairpin; ++u) {
        if (multi(i, j, u) + pair_dg_ == target) {
            r.energy += TdGdH(mb_a_ + mb_c_, 0.0) + model_.end_penalty(s_, P(i, j));
            trace_multi(i + 1, u, r);
            trace_multi(u + 1, j - 1, r);
            return;
        }
    }
}

void TFolder::trace_multi(int i, int j, TFoldResult& r) const {
    const double target = M_.at(i, j);
    if (V_.at(i, j) < kInf && branch(i, j) == target) {
        r.energy += TdGdH(mb_c_, 0.0) + model_.end_penalty(s_, P(i, j));
        trace_pair(i, j, r);
        return;
    }
    if (M_.at(i + 1, j) + mb_b_ == target) {
        r.energy += TdGdH(mb_b_, 0.0);
        trace_multi(i + 1, j, r);
        return;
    }
    if (M_.at(i, j - 1) + mb_b_ == target) {
        r.energy += TdGdH(mb_b_, 0.0);
        trace_multi(i, j - 1, r);
        return;
    }
    for (int u = i; u < j; ++u) {
        if (M_.at(i, u) + M_.at(u + 1, j) == target) {
            trace_multi(i, u, r);
            trace_multi(u + 1, j, r);
            return;
        }
    }
}

TFoldResult TFolder::trace() const {
    TFoldResult r;
    r.structure.assign(seq_.size(), '.');
    // No structure below 0: the strand does not fold, unless the model reports the best
    // structure with a pair whatever its free energy (checked for a melting point below).
    const bool stable = F_[n_] < 0;
    if (!stable && !(model_.tables().fold.unstable_structures && G_[n_] < kInf)) return r;
    // the helices of the exterior loop from the 3' end: the last one from G when unstable
    const std::vector<double>* table = stable ? &F_ : &G_;
    int j = n_ - 1;
    while (j >= 0) {
        const std::vector<double>& t = *table;
        if (t[j + 1] == t[j]) {
            --j;
            continue;
        }
        int found = -1;
        for (int i = 0; i < j; ++i)
            if (V_.at(i, j) < kInf && exterior(i, j) == t[j + 1]) {
                found = i;
                break;
            }
        r.energy += model_.end_penalty(s_, P(found, j));
        trace_pair(found, j, r);
        j = found - 1;
        table = &F_;
    }
    // The pairs' salt term joins the free energy; the sum of the terms then equals F(n) up to
    // the order of the additions.
    r.energy.dG += pair_dg_ * r.pairs;
    if (!stable && !(fold_tm(r) > 0)) {
        // an unstable structure that melts at or below 0 C (or not at all) is no structure
        TFoldResult none;
        none.structure.assign(seq_.size(), '.');
        return none;
    }
    return r;
}

}  // namespace

TFoldResult fold_strand(const TNemtor& model, const char* strand, std::size_t n,
                        double pair_entropy) {
    TFoldResult bad;
    bad.energy.mark(E_ERROR_NM);
    bad.energy.mark(E_INPUT_NM);
    if (strand == nullptr || n == 0 || n > kMaxFoldLength) return bad;
    std::string seq(strand, n);
    for (char& c : seq) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != 'a' && c != 'c' && c != 'g' && c != 't') {
            bad.structure.assign(n, '.');
            return bad;
        }
    }
    // a folded structure takes its model's share of the duplex salt term per pair
    TFolder folder(model, std::move(seq), -kTref * pair_entropy * model.tables().fold.salt_share);
    folder.fill();
    return folder.trace();
}

double fold_entropy(const TFoldResult& f) { return (f.energy.dH - f.energy.dG) / kTref; }

double fold_tm(const TFoldResult& f) {
    const double dS = fold_entropy(f);
    if (f.pairs == 0 || !f.energy.is_ok() || !(f.energy.dH < 0) || !(dS < 0))
        return std::numeric_limits<double>::quiet_NaN();
    return f.energy.dH / dS - kT0;
}

}  // namespace NearestNeighbour
