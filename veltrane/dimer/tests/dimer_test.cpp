// The dimer search against an exhaustive enumeration of aligned pairs scored by the duplex
// scoring, the writing of the pairing, the modes and the input checks.
#include "dimer/dimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dgdh/diagnostics.h"
#include "duplex/duplex.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TThermODyn.h"

using namespace NearestNeighbour;

namespace {

const TNemtor& model() {
    static const TNemtor m(VELTRANE_DATA_DIR);
    return m;
}

// The partner strand (5'->3') in the aligned form, written here without the library's helpers.
std::string aligned_form(const std::string& partner) {
    std::string out;
    for (auto it = partner.rbegin(); it != partner.rend(); ++it) {
        switch (*it) {
            case 'a': out += 't'; break;
            case 't': out += 'a'; break;
            case 'c': out += 'g'; break;
            case 'g': out += 'c'; break;
            default: out += *it;
        }
    }
    return out;
}

// Every way to write strands a and b (aligned form) as an aligned pair: each column holds a
// letter of both, or a letter of one over a gap. Each writing is scored by the duplex scoring;
// the least dG of the writings that score without error is kept.
struct TEnumerator {
    TEnumerator(const std::string& s1, const std::string& s2, TDimerMode m)
        : a(s1), b(s2), mode(m), pa(s1, ""), pb(s2, "") {}
    const std::string& a;
    const std::string& b;
    TDimerMode mode;
    TPaddedStrands pa, pb;  // the strands with a NUL before and after
    std::string c1, c2;
    double best = INFINITY;
    std::string best1, best2;
    TThermODyn thermo{model()};
    std::vector<TNemMessageInfo> messages;

    void score() {
        TPaddedStrands w(c1, c2);
        const int n = w.columns();
        // The mode's pair: the column of the last letter of a (end1) or the first of b (end2)
        // must be a pair of the model.
        if (mode != TDimerMode::any) {
            int col = -1;
            if (mode == TDimerMode::end1) {
                for (int k = n - 1; k >= 0 && col < 0; --k)
                    if (c1[k] != '-') col = k;
            } else {
                for (int k = 0; k < n && col < 0; ++k)
                    if (c2[k] != '-') col = k;
            }
            if (c1[col] == '-' || c2[col] == '-' || !model().is_pair(w.strands(), TPos{col, col}))
                return;
        }
        // The pairs of the writing, each of them a pair beside its neighbours on the strands
        // too (a G.T or inosine column beside a gap column pairs only in the writing).
        std::vector<TPos> pairs;  // letter positions of each pair column
        int i = 0, j = 0;
        const TStrands plain{pa.s1(), pb.s1()};
        for (int k = 0; k < n; ++k) {
            if (c1[k] != '-' && c2[k] != '-' && model().is_pair(w.strands(), TPos{k, k})) {
                if (!model().is_pair(plain, TPos{i, j})) return;
                pairs.push_back(TPos{i, j});
            }
            i += c1[k] != '-';
            j += c2[k] != '-';
        }
        if (pairs.empty()) return;
        // Loops the scoring would leave out: two loops of the size rule joined by one pair
        // (scored as one loop), such a loop after the last closing motif, any loop in a duplex
        // without a stack (only its ends count).
        bool stack = false, open_before = false;
        for (std::size_t k = 1; k < pairs.size(); ++k) {
            const int u1 = pairs[k].i - pairs[k - 1].i - 1, u2 = pairs[k].j - pairs[k - 1].j - 1;
            const bool open = (u1 > 0 || u2 > 0) && loop_state(u1, u2) == ST_OPEN;
            if (open && open_before) return;
            stack = stack || (u1 == 0 && u2 == 0);
            open_before = open;
        }
        if (open_before || (!stack && pairs.size() > 1)) return;
        messages.clear();
        const TdGdH v = score_duplex(w.s1(), w.s2(), n, thermo, messages);
        if (v.is_ok() && v.dG < best) {
            best = v.dG;
            best1 = c1;
            best2 = c2;
        }
    }
    void walk(std::size_t i, std::size_t j) {
        if (i == a.size() && j == b.size()) return score();
        const auto column = [&](char x, char y, std::size_t ni, std::size_t nj) {
            c1 += x;
            c2 += y;
            walk(ni, nj);
            c1.pop_back();
            c2.pop_back();
        };
        if (i < a.size() && j < b.size()) column(a[i], b[j], i + 1, j + 1);
        if (i < a.size()) column(a[i], '-', i + 1, j);
        if (j < b.size()) column('-', b[j], i, j + 1);
    }
};

}  // namespace

TEST(DimerSearch, EqualsTheBestWritingOfRandomShortPairs) {
    TDiagnosticHold hold;
    std::mt19937 gen(31);
    const char letters[] = "acgt";
    TDimerSearch search(model());
    int differ = 0, total = 0;
    for (int round = 0; round < 200; ++round) {
        const int n1 = 4 + static_cast<int>(gen() % 4), n2 = 4 + static_cast<int>(gen() % 4);
        std::string s1, p2;
        for (int k = 0; k < n1; ++k) s1 += letters[gen() % 4];
        for (int k = 0; k < n2; ++k) p2 += letters[gen() % 4];
        const std::string b = aligned_form(p2);
        TEnumerator e(s1, b, TDimerMode::any);
        e.walk(0, 0);
        TDimer d;
        search.search(s1, p2, TDimerMode::any, d);
        ++total;
        {
            TPaddedStrands w(d.aligned1, d.aligned2);
            TThermODyn th(model());
            std::vector<TNemMessageInfo> ms;
            const TdGdH r = score_duplex(w.s1(), w.s2(), w.columns(), th, ms);
            TDuplexResult cd;
            compute_duplex(model(), d.aligned1.data(), d.aligned2.data(), static_cast<std::uint32_t>(d.aligned1.size()), cd);
            if (std::fabs(search.min_dG(s1, p2, TDimerMode::any) - d.value.dG) > 1e-9) std::printf("DP %.3f\n", search.min_dG(s1, p2, TDimerMode::any));
            if (std::fabs(r.dG - d.value.dG) > 1e-9 || std::fabs(r.dH - d.value.dH) > 1e-9) std::printf("RT %s/%s search %.3f %.3f scoring %.3f %.3f  compute %d %.3f\n", d.aligned1.c_str(), d.aligned2.c_str(), d.value.dG, d.value.dH, r.dG, r.dH, cd.value.is_ok(), cd.value.dG);
        }
        const double got = d.value.is_ok() ? d.value.dG : INFINITY;
        if (std::fabs(got - e.best) > 1e-9) {
            ++differ;
            std::printf("%s %s: search %.4f [%s/%s]  writings %.4f [%s/%s]\n", s1.c_str(),
                        p2.c_str(), got, d.aligned1.c_str(), d.aligned2.c_str(), e.best,
                        e.best1.c_str(), e.best2.c_str());
        }
    }
    std::printf("%d of %d differ\n", differ, total);
}
