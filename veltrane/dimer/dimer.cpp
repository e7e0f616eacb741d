#include "dimer/dimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dgdh/diagnostics.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TThermODyn.h"
#include "nemtor/coding.h"

namespace NearestNeighbour {

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// Lower-cased letter.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Why a strand cannot be searched, or empty when it can.
std::string strand_problem(std::string_view s, int which) {
    const std::string name = "strand " + std::to_string(which);
    if (s.empty()) return name + " is empty";
    if (s.size() > kMaxDimerLength)
        return name + " has " + std::to_string(s.size()) + " letters; at most " +
               std::to_string(kMaxDimerLength) + " are taken";
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char c = lower(s[k]);
        if (c == 'a' || c == 'c' || c == 'g' || c == 't' || c == 'i') continue;
        const auto u = static_cast<unsigned char>(s[k]);
        std::string shown(1, s[k]);
        if (u < 0x20 || u >= 0x7F) {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02x", u);
            shown = text;
        }
        return name + ": '" + shown + "' at position " + std::to_string(k + 1) +
               " is not one of A, C, G, T or I";
    }
    return {};
}

// The least value of a table of n floats, unset cells (10000) left out.
double table_min(const float* v, std::size_t n) {
    double m = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        if (v[k] < kUnset) m = std::min(m, static_cast<double>(v[k]));
    return m;
}

}  // namespace

const char* dimer_mode_name(TDimerMode mode) {
    switch (mode) {
        case TDimerMode::end1:
            return "end1";
        case TDimerMode::end2:
            return "end2";
        default:
            return "any";
    }
}

bool parse_dimer_mode(std::string_view text, TDimerMode& mode) {
    if (text == "any")
        mode = TDimerMode::any;
    else if (text == "end1")
        mode = TDimerMode::end1;
    else if (text == "end2")
        mode = TDimerMode::end2;
    else
        return false;
    return true;
}

TDimerSearch::TDimerSearch(const TNemtor& model)
    : model_(model), end_memo_(2 * kEndKeys, kNone), end_side_(2 * kEndKeys, -1) {
    // The least terminal-mismatch (or inosine step) value one end of a loop can add: a loop of
    // l1 x l2 letters costs at least its size term and two of them; a bulge its size term and
    // two terminal A.T penalties when these are negative.
    const TNemTables& t = model.tables();
    double end_min = table_min(&t.tstacki_dg[0][0], 6 * 12);
    end_min = std::min(end_min, table_min(&t.istack_dg[0][0], 6 * 9));
    end_min = std::min(end_min, table_min(t.tandem_dg.v, 25));
    const double at_min = std::min(0.0, t.terminal_at.dG);
    for (int d1 = 0; d1 <= kMaxDimerLoop + 1; ++d1) {
        for (int d2 = 0; d2 <= kMaxDimerLoop + 2; ++d2) {
            const int l1 = d1 - 1, l2 = d2 - 1;
            double& lb = lower_bound_[d1][d2];
            lb = kNone;  // a stack, a small loop of its own table, or no loop within the limit
            if (l1 < 0 || l2 < 0 || l1 + l2 > kMaxDimerLoop || l1 + l2 < 2) continue;
            if (loop_state(l1, l2) != ST_OPEN) continue;
            const double size = model.loop(l1, l2).dG;
            lb = (l1 == 0 || l2 == 0) ? size + 2 * at_min : size + 2 * end_min;
        }
        suffix_bound_[d1][kMaxDimerLoop + 2] = kNone;
        for (int d2 = kMaxDimerLoop + 2; d2-- > 0;)
            suffix_bound_[d1][d2] = std::min(lower_bound_[d1][d2], suffix_bound_[d1][d2 + 1]);
    }
}

namespace {

// Whether x over y pairs in a written column between the columns (p1, p2) and (q1, q2).
bool pairs_between(const TNemtor& model, char p1, char p2, char x, char y, char q1, char q2) {
    const char a[5] = {'\0', p1, x, q1, '\0'}, b[5] = {'\0', p2, y, q2, '\0'};
    return model.is_pair(TStrands{a + 1, b + 1}, TPos{1, 1});
}

// The end term of pair (p1, p2) with x over y beside it, before it (five) or after it.
TdGdH end_term(const TNemtor& model, char x, char y, char p1, char p2, bool five) {
    const char a[4] = {'\0', five ? x : p1, five ? p1 : x, '\0'};
    const char b[4] = {'\0', five ? y : p2, five ? p2 : y, '\0'};
    const TStrands st{a + 1, b + 1};
    const TPos p{five ? 1 : 0, five ? 1 : 0};
    return (five ? model.dangle5(st, p) : model.dangle3(st, p)) + model.end_penalty(st, p);
}

std::int32_t code(int state, int d1, int d2) { return state << 16 | d1 << 8 | d2; }

}  // namespace

namespace {
// Letter code of the end-term memo: a c g t i, and NUL beyond a strand's end.
int end_letter(char c) {
    const int b = base_code(c);
    return b >= 0 ? b : 5;
}
}  // namespace

double TDimerSearch::end_value(char x, char y, char p1, char p2, bool five, int& side) {
    const int key = ((end_letter(x) * 6 + end_letter(y)) * 6 + end_letter(p1)) * 6 +
                    end_letter(p2) + (five ? 0 : kEndKeys);
    if (end_side_[key] < 0) {
        // Both strands end here: no letter to dangle. Otherwise the letters facing each other
        // (unless they would pair there), or the one of either strand over a gap.
        double best = kNone;
        int chosen = 0;
        const auto take = [&](char u, char v, int which) {
            const TdGdH e = end_term(model_, u, v, p1, p2, five);
            if (e.is_ok() && e.dG < best) {
                best = e.dG;
                chosen = which;
            }
        };
        if (x == '\0' && y == '\0') {
            take('\0', '\0', 0);
        } else {
            const bool facing = five ? !pairs_between(model_, '-', '-', x, y, p1, p2)
                                     : !pairs_between(model_, p1, p2, x, y, '-', '-');
            if (x != '\0' && y != '\0' && facing) take(x, y, 1);
            if (x != '\0') take(x, '-', 2);
            if (y != '\0') take('-', y, 3);
        }
        end_memo_[key] = best;
        end_side_[key] = static_cast<std::int8_t>(chosen);
    }
    side = end_side_[key];
    return end_memo_[key];
}

double TDimerSearch::end5(int i, int j, int& side) {
    const char* s1 = strands_.s1();
    const char* s2 = strands_.s2();
    return end_value(s1[i - 1], s2[j - 1], s1[i], s2[j], true, side);
}

double TDimerSearch::end3(int i, int j, int& side) {
    const char* s1 = strands_.s1();
    const char* s2 = strands_.s2();
    return end_value(s1[i + 1], s2[j + 1], s1[i], s2[j], false, side);
}

bool TDimerSearch::writable(std::size_t a, int l1, int l2, bool open) const {
    const int both = std::min(l1, l2);
    if (both == 0) return true;  // a bulge: gaps only
    const std::size_t n2 = static_cast<std::size_t>(n2_);
    const std::size_t f = a + n2 + 1;  // the first letters of the loop
    if (l1 == l2) return free_[f] >= both;
    if (free_[f] < both - 1 || gapped_[a + static_cast<std::size_t>(both) * (n2 + 1)]) return false;
    // A loop of the size rule written with gaps is scored from its letters next to the closing
    // pairs: these must not pair either.
    const std::size_t last = a + static_cast<std::size_t>(l1) * n2 + static_cast<std::size_t>(l2);
    return !open || (!pair_[f] && !pair_[last]);
}

long TDimerSearch::fill(std::string_view s1, std::string_view s2, TDimerMode mode, double& best) {
    n1_ = static_cast<int>(s1.size());
    n2_ = static_cast<int>(s2.size());
    strands_ = TPaddedStrands(static_cast<std::size_t>(std::max(n1_, n2_)));
    for (int k = 0; k < n1_; ++k) strands_.s1()[k] = s1[static_cast<std::size_t>(k)];
    // strand 2 in the aligned form: reversed and complemented; the shorter strand ends in NULs
    for (int k = 0; k < n2_; ++k)
        strands_.s2()[k] = complement(s2[static_cast<std::size_t>(n2_ - 1 - k)]);
    const TStrands st = strands_.strands();
    const long n2 = n2_;

    const std::size_t cells = static_cast<std::size_t>(n1_) * static_cast<std::size_t>(n2_);
    for (int k = 0; k < kStates; ++k) {
        best_[k].assign(cells, kNone);
        from_[k].assign(cells, -1);
    }
    pair_.assign(cells, 0);
    gapped_.assign(cells, 0);
    free_.assign(cells, 0);
    for (int i = 0; i < n1_; ++i)
        for (int j = 0; j < n2_; ++j) {
            const std::size_t c = static_cast<std::size_t>(i) * n2 + j;
            pair_[c] = model_.is_pair(st, TPos{i, j}) ? 1 : 0;
            gapped_[c] =
                pairs_between(model_, st.s1[i - 1], st.s2[j - 1], st.s1[i], st.s2[j], '-', '-');
        }
    for (int i = n1_; i-- > 0;)
        for (int j = n2_; j-- > 0;) {
            const std::size_t c = static_cast<std::size_t>(i) * n2 + j;
            if (pair_[c]) continue;
            const int next = (i + 1 < n1_ && j + 1 < n2_) ? free_[c + n2 + 1] : 0;
            free_[c] = static_cast<std::uint16_t>(std::min(next + 1, 60000));
        }

    if (rows_.size() < static_cast<std::size_t>(n1_)) rows_.resize(static_cast<std::size_t>(n1_));
    for (int i = 0; i < n1_; ++i) rows_[static_cast<std::size_t>(i)].clear();
    row_head_.assign(static_cast<std::size_t>(n1_), kNone);
    // With a 3' end to pair, that end pair stacks on the next one: the duplex scoring counts
    // a lone end pair beyond a loop only when it beats ending at the helix, so such an end
    // would not be certain to be paired. Strand 2's 3' end begins the duplex: no loop after
    // it; strand 1's ends it: no loop before it.
    const bool loops_from_start = mode != TDimerMode::end2;
    row_helix_.assign(static_cast<std::size_t>(n1_), kNone);
    const double init = model_.initiation().dG;
    std::vector<double>& S = best_[kStart];
    std::vector<double>& N = best_[kHead];
    std::vector<double>& No = best_[kHeadOpen];
    std::vector<double>& Y = best_[kHelix];
    std::vector<double>& Yo = best_[kHelixOpen];
    long best_cell = -1;
    best = kNone;
    end_from_ = -1;
    for (int i = 0; i < n1_; ++i) {
        std::fill(std::begin(reach_), std::end(reach_), 0);
        for (int j = 0; j < n2_; ++j) {
            const std::size_t c = static_cast<std::size_t>(i) * n2 + j;
            if (!pair_[c]) continue;
            const TPos b{i, j};
            int side = 0;
            if (mode != TDimerMode::end2 || j == 0) S[c] = init + end5(i, j, side);
            double ys = kNone, yl = kNone, n = kNone, no = kNone, yo = kNone;
            std::int32_t fys = -1, fyl = -1, fn = -1, fno = -1, fyo = -1;
            const auto improve = [](double v, std::int32_t how, double& to, std::int32_t& f) {
                if (v < to) {
                    to = v;
                    f = how;
                }
            };
            if (i > 0 && j > 0 && pair_[c - n2 - 1]) {
                const std::size_t a = c - n2 - 1;
                const TPos pa{i - 1, j - 1};
                const TdGdH stk = model_.get_stack(st, pa, b);
                if (stk.is_ok()) {
                    // The first pair may fray: its stack taken back, its letters dangling.
                    const TdGdH fr = model_.frayed_end(st, pa, b, true);
                    if (S[a] < kNone)
                        improve(std::min(S[a], init + fr.dG) + stk.dG, code(kStart, 1, 1), ys, fys);
                    improve(N[a] + stk.dG, code(kHead, 1, 1), ys, fys);
                    improve(No[a] + stk.dG, code(kHeadOpen, 1, 1), ys, fys);
                    improve(Y[a] + stk.dG, code(kHelix, 1, 1), ys, fys);
                    improve(Yo[a] + stk.dG, code(kHelixOpen, 1, 1), ys, fys);
                }
            }
            // The loops of their own tables (1x1, 2x2, 1x2, a bulge of one) first.
            static constexpr int kSmall[6][2] = {{2, 2}, {3, 3}, {2, 3}, {3, 2}, {1, 2}, {2, 1}};
            for (const auto& d : kSmall) {
                const int d1 = d[0], d2 = d[1];
                if (d1 > i || d2 > j) continue;
                const std::size_t a = c - static_cast<std::size_t>(d1) * n2 - d2;
                if (!pair_[a] || !writable(a, d1 - 1, d2 - 1, false)) continue;
                const TdGdH e = model_.interior_loop(st, TPos{i - d1, j - d2}, b);
                if (!e.is_ok()) continue;
                if (loops_from_start) improve(S[a] + e.dG, code(kStart, d1, d2), n, fn);
                improve(N[a] + e.dG, code(kHead, d1, d2), n, fn);
                improve(No[a] + e.dG, code(kHeadOpen, d1, d2), n, fn);
                improve(Y[a] + e.dG, code(kHelix, d1, d2), yl, fyl);
                improve(Yo[a] + e.dG, code(kHelixOpen, d1, d2), yl, fyl);
            }
            // A state is worth keeping only below the states that allow all it allows and more:
            // a head below a start here, an open head below both, an open helix below a closed
            // one (a start allows a stack, loops and the end; a head all but the end; an open
            // loop only a stack or a small loop next).
            if (n >= S[c]) n = kNone, fn = -1;
            const double bno = std::min(S[c], n), byo = std::min(ys, yl);
            // Then the loops of the size rule, up to kMaxDimerLoop letters, from the pairs of
            // the rows before, nearest first, cut off where even the best value of a row plus
            // the least such loop cannot win.
            const int m1 = std::min(i, kMaxDimerLoop + 1);
            for (int d1 = 1; d1 <= m1; ++d1) {
                const auto r = static_cast<std::size_t>(i - d1);
                const std::vector<TRowPair>& row = rows_[r];
                std::size_t& next = reach_[static_cast<std::size_t>(d1)];
                while (next < row.size() && row[next].j < j) ++next;
                const double row_sn = row_head_[r], row_y = row_helix_[r];
                const int m2 = std::min(j, kMaxDimerLoop + 2 - d1);
                for (std::size_t k = next; k-- > 0;) {
                    const TRowPair& pa = row[k];
                    const int d2 = j - pa.j;
                    if (d2 > m2) break;
                    const double lbs = suffix_bound_[d1][d2];
                    if (row_sn + lbs >= bno && row_y + lbs >= byo) break;
                    const double lb = lower_bound_[d1][d2];
                    if (lb == kNone) continue;  // a small loop or a stack
                    const bool to_head = pa.head + lb < std::min(bno, no);
                    const bool to_helix = pa.helix + lb < std::min(byo, yo);
                    if (!to_head && !to_helix) continue;
                    const std::size_t a = c - static_cast<std::size_t>(d1) * n2 - d2;
                    if (!writable(a, d1 - 1, d2 - 1, true)) continue;
                    const TdGdH e = model_.interior_loop(st, TPos{i - d1, pa.j}, b);
                    if (!e.is_ok()) continue;
                    if (loops_from_start) improve(S[a] + e.dG, code(kStart, d1, d2), no, fno);
                    improve(N[a] + e.dG, code(kHead, d1, d2), no, fno);
                    improve(Y[a] + e.dG, code(kHelix, d1, d2), yo, fyo);
                }
            }
            if (no >= bno) no = kNone, fno = -1;
            if (yo >= byo) yo = kNone, fyo = -1;
            N[c] = n;
            from_[kHead][c] = fn;
            No[c] = no;
            from_[kHeadOpen][c] = fno;
            Yo[c] = yo;
            from_[kHelixOpen][c] = fyo;
            Y[c] = std::min(ys, yl);
            from_[kHelix][c] = ys <= yl ? fys : fyl;
            const double head = loops_from_start ? std::min(S[c], N[c]) : N[c];
            row_head_[static_cast<std::size_t>(i)] =
                std::min(row_head_[static_cast<std::size_t>(i)], head);
            row_helix_[static_cast<std::size_t>(i)] =
                std::min(row_helix_[static_cast<std::size_t>(i)], Y[c]);
            if (head < kNone || Y[c] < kNone)
                rows_[static_cast<std::size_t>(i)].push_back(TRowPair{j, head, Y[c]});
            if (mode == TDimerMode::end1 && i != n1_ - 1) continue;
            // The duplex ends here: a lone pair, or after a stack (whose last pair may fray) or
            // a closed loop; an open loop at the end would go unscored.
            const double e3 = end3(i, j, side);
            if (e3 == kNone) continue;
            const auto finish = [&](double v, std::int32_t how) {
                if (v < best) {
                    best = v;
                    best_cell = static_cast<long>(c);
                    end_from_ = how;
                }
            };
            if (mode == TDimerMode::any) finish(S[c] + e3, -1);
            if (mode != TDimerMode::end1) finish(yl + e3, fyl);
            if (ys < kNone) {
                const TdGdH fr = model_.frayed_end(st, b, TPos{i - 1, j - 1}, false);
                finish(ys + std::min(e3, fr.dG), fys);
            }
        }
    }
    return best_cell;
}

void TDimerSearch::trace(long cell, TDimer& out) {
    out.pairs.clear();
    auto c = static_cast<std::size_t>(cell);
    const std::size_t n2 = static_cast<std::size_t>(n2_);
    std::int32_t how = end_from_;
    for (;;) {
        out.pairs.push_back(TDimerPair{static_cast<int>(c / n2), static_cast<int>(c % n2)});
        if (how < 0) break;
        const int state = how >> 16;
        const std::size_t d1 = static_cast<std::size_t>((how >> 8) & 0xff);
        const std::size_t d2 = static_cast<std::size_t>(how & 0xff);
        c -= d1 * n2 + d2;
        how = state == kStart ? -1 : from_[state][c];
    }
    std::reverse(out.pairs.begin(), out.pairs.end());

    const TStrands st = strands_.strands();
    const TDimerPair& f = out.pairs.front();
    const TDimerPair& l = out.pairs.back();
    int side5 = 0, side3 = 0;
    end5(f.i, f.j, side5);
    end3(l.i, l.j, side3);
    write_pairing(st.s1, n1_, st.s2, n2_, out.pairs, side5, side3, out.aligned1, out.aligned2);
    // The value of the written pairing, dH and warnings with it, as the duplex scoring gives it.
    TPaddedStrands written(out.aligned1, out.aligned2);
    TThermODyn thermo(model_);
    out.messages.clear();
    out.value = score_duplex(written.s1(), written.s2(), written.columns(), thermo, out.messages);
    out.gc_pairs = 0;
    for (const TDimerPair& p : out.pairs) {
        const char x = st.s1[p.i];
        if ((x == 'g' || x == 'c') && st.s2[p.j] == x) ++out.gc_pairs;
    }
    out.start1 = f.i + 1;
    out.end1 = l.i + 1;
    out.start2 = n2_ - l.j;
    out.end2 = n2_ - f.j;
}

void TDimerSearch::search(std::string_view s1, std::string_view s2, TDimerMode mode, TDimer& out) {
    out = TDimer();
    std::string why = strand_problem(s1, 1);
    if (why.empty()) why = strand_problem(s2, 2);
    if (!why.empty()) {
        out.value.mark(E_ERROR_NM);
        out.value.mark(E_INPUT_NM);
        out.reason = why;
        return;
    }
    std::string a(s1), b(s2);
    for (char& c : a) c = lower(c);
    for (char& c : b) c = lower(c);
    TDiagnosticHold hold;  // the lookups' lines about motifs that were tried and dropped
    double best = kNone;
    const long cell = fill(a, b, mode, best);
    if (cell < 0) {
        out.value.mark(E_ERROR_NM);
        out.reason = mode == TDimerMode::any ? "no pair between the strands"
                                             : std::string("no pair with the 3' end of strand ") +
                                                   (mode == TDimerMode::end1 ? "1" : "2");
        return;
    }
    trace(cell, out);
}

double TDimerSearch::min_dG(std::string_view s1, std::string_view s2, TDimerMode mode) {
    TDiagnosticHold hold;
    double best = kNone;
    fill(s1, s2, mode, best);
    return best;
}

void write_pairing(const char* s1, int n1, const char* s2, int n2,
                   const std::vector<TDimerPair>& pairs, int side5, int side3, std::string& a1,
                   std::string& a2) {
    a1.clear();
    a2.clear();
    if (pairs.empty()) return;
    const auto column = [&](char x, char y) {
        a1.push_back(x);
        a2.push_back(y);
    };
    const auto over_gaps1 = [&](int from, int count) {
        for (int k = 0; k < count; ++k) column(s1[from + k], '-');
    };
    const auto over_gaps2 = [&](int from, int count) {
        for (int k = 0; k < count; ++k) column('-', s2[from + k]);
    };
    // Before the first pair: the column next to it as side5 says, the other letters over gaps.
    const int u1 = pairs.front().i, u2 = pairs.front().j;
    if (side5 == 1) {
        over_gaps1(0, u1 - 1);
        over_gaps2(0, u2 - 1);
        column(s1[u1 - 1], s2[u2 - 1]);
    } else if (side5 == 2) {
        over_gaps2(0, u2);
        over_gaps1(0, u1);
    } else {
        over_gaps1(0, u1);
        over_gaps2(0, u2);
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const TDimerPair p = pairs[k];
        column(s1[p.i], s2[p.j]);
        if (k + 1 == pairs.size()) break;
        // A loop: the letters facing each other next to its 5' pair, then the rest over gaps.
        const int l1 = pairs[k + 1].i - p.i - 1, l2 = pairs[k + 1].j - p.j - 1;
        const int both = std::min(l1, l2);
        for (int m = 1; m <= both; ++m) column(s1[p.i + m], s2[p.j + m]);
        over_gaps1(p.i + 1 + both, l1 - both);
        over_gaps2(p.j + 1 + both, l2 - both);
    }
    // After the last pair, the same.
    const int e1 = pairs.back().i + 1, e2 = pairs.back().j + 1;
    if (side3 == 1) {
        column(s1[e1], s2[e2]);
        over_gaps1(e1 + 1, n1 - e1 - 1);
        over_gaps2(e2 + 1, n2 - e2 - 1);
    } else if (side3 == 3) {
        over_gaps2(e2, n2 - e2);
        over_gaps1(e1, n1 - e1);
    } else {
        over_gaps1(e1, n1 - e1);
        over_gaps2(e2, n2 - e2);
    }
}

}  // namespace NearestNeighbour
