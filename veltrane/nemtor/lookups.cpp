// Nearest-neighbour parameter lookups of the energy model: stacks, terminal mismatches,
// small internal loops, loop sizes and dangling ends, with the inosine approximations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dgdh/diagnostics.h"
#include "dgdh/fatal.h"
#include "dgdh/units.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/coding.h"

namespace NearestNeighbour {

namespace {

// Writes a diagnostic line (it starts with its own line feed).
void report(const char* message) { diagnostic(message); }

// (0, 0) with the error bit.
TdGdH error_result() {
    TdGdH r;
    r.mark(E_ERROR_NM);
    return r;
}

// The unset marker used as a value, with W_NE_NM.
TdGdH unset_result() {
    TdGdH r(kUnset, kUnset);
    r.mark(W_NE_NM);
    return r;
}

inline bool has_inosine(char x, char y) { return x == 'i' || y == 'i'; }

// Codes 0..3 of the letters a c g t, -1 for every other character.
struct TPlainCodes {
    signed char v[256];
    constexpr TPlainCodes() : v() {
        for (signed char& c : v) c = -1;
        v[static_cast<unsigned char>('a')] = 0;
        v[static_cast<unsigned char>('c')] = 1;
        v[static_cast<unsigned char>('g')] = 2;
        v[static_cast<unsigned char>('t')] = 3;
    }
};
constexpr TPlainCodes kPlainCodes{};

// pair_class with a shortcut for the common Watson-Crick column (the same plain base twice).
inline int column_class(char x, char y) {
    if (x == y) {
        const int c = kPlainCodes.v[static_cast<unsigned char>(x)];
        if (c >= 0) return c;
    }
    return pair_class(x, y);
}

// Class of a column with inosine read as guanine (no mark made here).
inline int g_class(char x, char y) {
    const int c = pair_class(x, y);
    return c == 6 ? pair_as_g(x, y) : c;
}

// Class of a column, inosine read as guanine (bit 3 marked on r when substituted).
inline int class_as_g(char x, char y, TdGdH& r) {
    const int c = pair_class(x, y);
    if (c != 6) return c;
    r.mark(W_I2G_APR_NM);
    return pair_as_g(x, y);
}

// Mismatch index of a column, inosine read as guanine (bit 3 marked on r when substituted).
inline int mismatch_as_g_marked(char x, char y, TdGdH& r) {
    const int m = aligned_mismatch(x, y);
    if (m != 13) return m;
    r.mark(W_I2G_APR_NM);
    return mismatch_as_g(x, y);
}

// A letter's base code with inosine read as guanine (marking bit 3 on r).
inline int base_code_as_g(char x, TdGdH& r) {
    const int c = base_code(x);
    if (c == 4) {
        r.mark(W_I2G_APR_NM);
        return 2;
    }
    return c;
}

// The letters of a 1x1 loop: closing pairs a (5') and b (3'), mismatch m between them.
// `where` names the lookup in its error messages.
TdGdH sim2_letters(const TNemTables& tables, char ax, char ay, char mx, char my, char bx, char by,
                   const char* where) {
    TdGdH r;
    const int c1 = class_as_g(ax, ay, r), c2 = class_as_g(bx, by, r);
    int m = mismatch_as_g_marked(mx, my, r);
    if (c1 < 0 || c1 > 5 || c2 < 0 || c2 > 5 || m < 0) {
        report(("\nError TdGdH TNemtor::" + std::string(where) + "()const: unrecognized base pair!")
                   .c_str());
        return error_result();
    }
    if (m == 12) {
        // The two loop letters are a Watson-Crick pair: the motif is a stacked run, not a loop.
        report(("\nError TdGdH TNemtor::" + std::string(where) +
                "()const: the letters of the 1x1 loop pair!")
                   .c_str());
        return error_result();
    }
    if (tables.sim2_dg.transposed(c1, c2)) m = swap_mismatch(m);
    r += TdGdH(tables.sim2_dg.at(c1, c2)[m], tables.sim2_dh.at(c1, c2)[m]);
    return r;
}

constexpr const char* kSim4Message = "\nError TdGdH TNemtor::sim4()const: unrecognized base pair!";

// True when a closing pair of a 2x2 loop and the mismatch beside it both hold inosine.
inline bool sim4_needs_estimate(char ax, char ay, char m1x, char m1y, char m2x, char m2y, char bx,
                                char by) {
    return (pair_class(ax, ay) == 6 && aligned_mismatch(m1x, m1y) == 13) ||
           (pair_class(bx, by) == 6 && aligned_mismatch(m2x, m2y) == 13);
}

// The letters of a 2x2 loop: closing pairs a and b, mismatches m1 (next to a) and m2 (next to b).
TdGdH sim4_letters(const TNemTables& tables, char ax, char ay, char m1x, char m1y, char m2x,
                   char m2y, char bx, char by) {
    TdGdH r;
    const int c1 = class_as_g(ax, ay, r), c2 = class_as_g(bx, by, r);
    int m1 = mismatch_as_g_marked(m1x, m1y, r), m2 = mismatch_as_g_marked(m2x, m2y, r);
    if (c1 < 0 || c1 > 5 || c2 < 0 || c2 > 5 || m1 < 0 || m2 < 0 || m1 == 12 || m2 == 12) {
        report(kSim4Message);
        return error_result();
    }
    if (tables.sim4_dg.transposed(c1, c2)) {
        const int t = m1;
        m1 = swap_mismatch(m2);
        m2 = swap_mismatch(t);
    }
    const int k = 12 * m1 + m2;
    r += TdGdH(tables.sim4_dg.at(c1, c2)[k], tables.sim4_dh.at(c1, c2)[k]);
    return r;
}

// Outcome of the 1x2 loop table lookup.
enum class TAsintOutcome { value, estimate };

// A 1x2 loop from its closing pairs P1 (5') and P2 (3'), the single loop letter x and the two
// letters (y, z) of the other strand (5' to 3'). `reversed`: the two letters are on strand 1.
TdGdH asint12_letters(const TNemTables& tables, char p1x, char p1y, char p2x, char p2y, char xl,
                      char yl, char zl, bool reversed, TAsintOutcome& outcome) {
    outcome = TAsintOutcome::value;
    TdGdH r;
    int c1 = pair_class(p1x, p1y), c2 = pair_class(p2x, p2y);
    if (c1 < 0 || c2 < 0 || c1 == 7 || c2 == 7) {
        report("\nError TNemtor::asint12: unknown base pair accounted!");
        return error_result();
    }
    // A closing pair holding inosine is read as G (3' pair first); one that then pairs no more
    // makes the loop a generic estimate.
    const auto read_as_g = [&r](int& c, char x, char y) {
        if (c != 6) return true;
        c = pair_as_g(x, y);
        if (c == -1) return false;
        r.mark(W_I2G_APR_NM);
        return true;
    };
    if (!read_as_g(c2, p2x, p2y) || !read_as_g(c1, p1x, p1y)) {
        outcome = TAsintOutcome::estimate;
        return r;
    }
    const int x = base_code_as_g(xl, r), y = base_code_as_g(yl, r), z = base_code_as_g(zl, r);
    if (x < 0 || y < 0 || z < 0) {
        report("\nError TNemtor::asint12: unknown base accounted!");
        return error_result();
    }
    int k0 = c1, k1 = c2, k2 = x, k3 = 4 * y + z;
    if (reversed) {
        k0 = reverse_pair(c2);
        k1 = reverse_pair(c1);
        k2 = 3 - x;
        k3 = 4 * (3 - z) + (3 - y);
    }
    const int key = k0 * 384 + k1 * 64 + k2 * 16 + k3;
    r += TdGdH(tables.asint12_dg.v[key], tables.asint12_dh.v[key]);
    return r;
}

// Terminal mismatch of a loop: closing pair P and mismatch M (M after P when opening, before P
// when closing the loop).
TdGdH terminal_mismatch(const TNemtor& md, const TStrands& s, TPos P, TPos M, bool closing) {
    const char px = s.s1[P.i], py = s.s2[P.j], mx = s.s1[M.i], my = s.s2[M.j];
    const bool p_ino = has_inosine(px, py), m_ino = has_inosine(mx, my);
    TdGdH r;
    int p, m;
    if (!p_ino) {
        p = pair_class(px, py);
        if (m_ino) {
            m = mismatch_as_g(mx, my);
            r.mark(W_I2G_APR_NM);
        } else {
            m = aligned_mismatch(mx, my);
        }
    } else if (m_ino) {
        TdGdH t = closing ? md.istack(s, M, P) : md.istack(s, P, M);
        t.mark(W_ICLS_NM);
        return t;
    } else {
        p = pair_as_g(px, py);
        m = aligned_mismatch(mx, my);
        r.mark(W_I2G_APR_NM);
    }
    if (m < 0 || m == 12 || m > 12 || p < 0 || p > 5) {
        report("\nError Nemtor::iloopapp(): wrong therminal base pair!");
        return error_result();
    }
    const int row = closing ? reverse_pair(p) : p;
    const int col = closing ? swap_mismatch(m) : m;
    r += TdGdH(md.tables().tstacki_dg[row][col], md.tables().tstacki_dh[row][col]);
    return r;
}

// The letters of columns first..last of one strand without gaps, with a NUL before and after.
std::string compact(const char* s, int first, int last) {
    std::string out(1, '\0');
    for (int c = first; c <= last; ++c)
        if (s[c] != '-') out.push_back(s[c]);
    out.push_back('\0');
    return out;
}

// Letters of the loop columns i-1 down to i-n of one strand, nearest first, at most `want`.
void nearest_letters(const char* s, int i, int n, char* out, int want) {
    int got = 0;
    for (int c = i - 1; c >= i - n && got < want; --c)
        if (s[c] != '-') out[got++] = s[c];
}

}  // namespace

// ---------------------------------------------------------------- tandem inosine steps

float TTandemI::Index(int a, int b) const {
    if (a < 0 || a > 8 || b < 0 || b > 8)
        raise_fatal("\nError TNemtor::TTandemI::Index(): wrong parameter!");
    if (a == 8 && b == 8) return v[24];
    // An I.I pair next to a single inosine has no tandem entry: 0, like every other
    // combination without one (the stack then falls back to inosine read as guanine).
    if (a == 8 || b == 8) return 0.0f;
    if (a <= 3 && b <= 3) return v[a + 4 * b];
    if (a >= 4 && b >= 4) return v[reverse_inosine_pair(b) + 4 * reverse_inosine_pair(a)];
    return reverse_inosine_pair(b) == a ? v[16 + a] : 0.0f;
}

// ---------------------------------------------------------------- pairs and stacks

namespace {

// is_pair for the columns that are not the same plain letter twice: wobbles, inosine, the rest.
bool is_pair_other(const TNemtor& md, const TStrands& s, TPos p) {
    const char x = s.s1[p.i], y = s.s2[p.j];
    const TPos prev{p.i - 1, p.j - 1}, next{p.i + 1, p.j + 1};
    if ((x == 'g' && y == 'a') || (x == 't' && y == 'c'))
        return !(pair_class(s.s1[prev.i], s.s2[prev.j]) == 7 &&
                 pair_class(s.s1[next.i], s.s2[next.j]) == 7);
    if (x == 'i' || y == 'i') {
        // Inosine opposite a gap or an unknown letter is no pair.
        if (pair_class(x, y) != 6) return false;
        if (pair_as_g(x, y) != -1) return true;  // pairs when read as guanine
        const int cp = pair_class(s.s1[prev.i], s.s2[prev.j]);
        const int cn = pair_class(s.s1[next.i], s.s2[next.j]);
        const auto breaks = [](int c) { return c == 7 || c == 4 || c == 5; };
        if (breaks(cp) || breaks(cn)) return false;
        if (cp == 6 && md.istack(s, prev, p).is_zero()) return false;
        if (cn == 6 && md.istack(s, p, next).is_zero()) return false;
        return true;
    }
    return x == y;
}

}  // namespace

bool TNemtor::is_pair(const TStrands& s, TPos p) const {
    if (s.s1 == s.s2) return true;
    const char x = s.s1[p.i];
    if (x == s.s2[p.j] && x != 'i') return true;  // the common case: the same letter twice
    return is_pair_other(*this, s, p);
}

TdGdH TNemtor::get_stack(const TStrands& s, TPos a, TPos b) const {
    const int c1 = column_class(s.s1[a.i], s.s2[a.j]);
    const int c2 = column_class(s.s1[b.i], s.s2[b.j]);
    if ((c1 | c2) >= 0 && c1 < 4 && c2 < 4)  // two Watson-Crick pairs
        return TdGdH(tables_.stack_dg.at(c1, c2), tables_.stack_dh.at(c1, c2));
    if (c1 < 0 || c2 < 0) {
        report("\nError TdGdH TNemtor::get_stack()const: unrecognized base pair!");
        return error_result();
    }
    if (c1 == 7 || c2 == 7) {
        report(
            "\nError TdGdH TNemtor::get_stack()const: stacking with missmatch is not supported!");
        return error_result();
    }
    if (c1 == 6 || c2 == 6) {
        const TdGdH r = istack(s, a, b);
        return r.is_zero() ? istack_as_g(s, a, b) : r;
    }
    return TdGdH(tables_.stack_dg.at(c1, c2), tables_.stack_dh.at(c1, c2));
}

TdGdH TNemtor::stack_across(const TStrands& s, int i, int n) const {
    return get_stack(s, TPos{i - 1 - n, i - 1 - n}, TPos{i, i});
}

TdGdH TNemtor::istack(const TStrands& s, TPos a, TPos b) const {
    const char ax = s.s1[a.i], ay = s.s2[a.j], bx = s.s1[b.i], by = s.s2[b.j];
    const int c1 = pair_class(ax, ay), c2 = pair_class(bx, by);
    const int i1 = inosine_pair(ax, ay), i2 = inosine_pair(bx, by);
    if (c1 == 6 && c2 == 6) {
        // inosine opposite a letter that is no base has no inosine pair index
        if (i1 > 8 || i2 > 8) return error_result();
        return TdGdH(tables_.tandem_dg.Index(i1, i2), tables_.tandem_dh.Index(i1, i2));
    }
    if (c1 == 6) {
        // the step read from the other strand
        const int row = reverse_pair(c2), col = reverse_inosine_pair(i1);
        if (row < 0 || col < 0 || col > 8) return error_result();
        return TdGdH(tables_.istack_dg[row][col], tables_.istack_dh[row][col]);
    }
    if (i2 == 9) {
        report("\nError TNemtor::istack: No innosine in the stacking pair accounted!");
        return error_result();
    }
    if (c1 < 0 || c1 > 5) return error_result();
    return TdGdH(tables_.istack_dg[c1][i2], tables_.istack_dh[c1][i2]);
}

TdGdH TNemtor::istack_as_g(const TStrands& s, TPos a, TPos b) const {
    const int p1 = g_class(s.s1[a.i], s.s2[a.j]);
    const int p2 = g_class(s.s1[b.i], s.s2[b.j]);
    if (p1 < 0 || p1 > 5 || p2 < 0 || p2 > 5) return unset_result();
    TdGdH r(tables_.stack_dg.at(p1, p2), tables_.stack_dh.at(p1, p2));
    r.mark(W_I2G_APR_NM);
    return r;
}

// ---------------------------------------------------------------- loop closing steps

TdGdH TNemtor::iloopapp_open(const TStrands& s, TPos p) const {
    return terminal_mismatch(*this, s, p, TPos{p.i + 1, p.j + 1}, false);
}

TdGdH TNemtor::iloopapp_close(const TStrands& s, TPos p) const {
    return terminal_mismatch(*this, s, p, TPos{p.i - 1, p.j - 1}, true);
}

TdGdH TNemtor::iloop_ends(const TStrands& s, TPos p, int u1, int u2) const {
    return iloopapp_close(s, p) + iloopapp_open(s, TPos{p.i - u1 - 1, p.j - u2 - 1});
}

TdGdH TNemtor::iloop_ends_gapped(const TStrands& s, int i, int n) const {
    if (n < 1) return error_result();
    if (s.s1[i - 1] != '-' && s.s2[i - 1] != '-' && s.s1[i - n] != '-' && s.s2[i - n] != '-')
        return iloop_ends(s, TPos{i, i}, n, n);

    // Both closing pairs and the loop letters of each strand, gaps removed.
    const std::string c1 = compact(s.s1, i - 1 - n, i), c2 = compact(s.s2, i - 1 - n, i);
    const TStrands cs{c1.data() + 1, c2.data() + 1};
    const int len1 = static_cast<int>(c1.size()) - 2, len2 = static_cast<int>(c2.size()) - 2;
    const int k = std::min(len1, len2);

    TdGdH five, three, inner;
    int paired5 = 0;  // compact positions 0 .. paired5 are joined by the stacks of the 5' side
    for (int t = 1; t < k; ++t) {
        if (is_pair(cs, TPos{t, t})) {
            inner += get_stack(cs, TPos{t - 1, t - 1}, TPos{t, t});
            inner.mark(W_INLSTACK_NM);
            paired5 = t;
        } else {
            five = iloopapp_open(cs, TPos{t - 1, t - 1});
            break;
        }
    }
    for (int t = 1; t < k; ++t) {
        const TPos at{len1 - 1 - t, len2 - 1 - t};
        // A loop that pairs through: the 5' side holds these letters already, and each inner
        // stack counts once.
        if (at.i <= paired5 || at.j <= paired5) break;
        if (is_pair(cs, at)) {
            inner += get_stack(cs, at, TPos{len1 - t, len2 - t});
            inner.mark(W_INLSTACK_NM);
        } else {
            three = iloopapp_close(cs, TPos{len1 - t, len2 - t});
            break;
        }
    }
    return (five + three) + inner;
}

// ---------------------------------------------------------------- small internal loops

TdGdH TNemtor::get_sim2(const TStrands& s, TPos p) const {
    return sim2_letters(tables_, s.s1[p.i - 2], s.s2[p.j - 2], s.s1[p.i - 1], s.s2[p.j - 1],
                        s.s1[p.i], s.s2[p.j], "get_sim2");
}

TdGdH TNemtor::sim2(const TStrands& s, int i, int n) const {
    char mx = '-', my = '-';
    nearest_letters(s.s1, i, n, &mx, 1);
    nearest_letters(s.s2, i, n, &my, 1);
    return sim2_letters(tables_, s.s1[i - 1 - n], s.s2[i - 1 - n], mx, my, s.s1[i], s.s2[i],
                        "sim2");
}

TdGdH TNemtor::sim4(const TStrands& s, TPos p) const {
    const char ax = s.s1[p.i - 3], ay = s.s2[p.j - 3];
    const char m1x = s.s1[p.i - 2], m1y = s.s2[p.j - 2];
    const char m2x = s.s1[p.i - 1], m2y = s.s2[p.j - 1];
    const char bx = s.s1[p.i], by = s.s2[p.j];
    if (sim4_needs_estimate(ax, ay, m1x, m1y, m2x, m2y, bx, by)) {
        TdGdH r = loop(2, 2) + iloop_ends(s, p, 2, 2);
        r.mark(W_ILS_NM);
        return r;
    }
    return sim4_letters(tables_, ax, ay, m1x, m1y, m2x, m2y, bx, by);
}

TdGdH TNemtor::sim4(const TStrands& s, int i, int n) const {
    // nearest letter of each strand forms the mismatch m2, the next one m1
    char l1[2] = {'-', '-'}, l2[2] = {'-', '-'};
    nearest_letters(s.s1, i, n, l1, 2);
    nearest_letters(s.s2, i, n, l2, 2);
    const char ax = s.s1[i - 1 - n], ay = s.s2[i - 1 - n], bx = s.s1[i], by = s.s2[i];
    if (sim4_needs_estimate(ax, ay, l1[1], l2[1], l1[0], l2[0], bx, by)) {
        TdGdH r = loop(2, 2) + iloop_ends_gapped(s, i, n);
        r.mark(W_ILS_NM);
        return r;
    }
    return sim4_letters(tables_, ax, ay, l1[1], l2[1], l1[0], l2[0], bx, by);
}

TdGdH TNemtor::asint12(const TStrands& s, TPos p, int u1) const {
    if (u1 != 1 && u1 != 2) {
        report("\nError TNemtor::asint12: unknown base pair accounted!");
        return error_result();
    }
    const int u2 = 3 - u1;
    const TPos p1{p.i - 1 - u1, p.j - 1 - u2};
    char x, y, z;
    if (u1 == 1) {
        x = s.s1[p.i - 1];
        y = s.s2[p.j - 2];
        z = s.s2[p.j - 1];
    } else {
        x = s.s2[p.j - 1];
        y = s.s1[p.i - 2];
        z = s.s1[p.i - 1];
    }
    TAsintOutcome outcome;
    const TdGdH r = asint12_letters(tables_, s.s1[p1.i], s.s2[p1.j], s.s1[p.i], s.s2[p.j], x, y, z,
                                    u1 == 2, outcome);
    if (outcome == TAsintOutcome::value) return r;
    TdGdH e = loop(u1, u2) + iloop_ends(s, p, u1, u2);
    e.mark(W_ILS_NM);
    return e;
}

TdGdH TNemtor::asint12(const TStrands& s, int i, int n) const {
    // up to two letters per strand, nearest first, until one strand has two and the other one
    char l1[2] = {'-', '-'}, l2[2] = {'-', '-'};
    int got1 = 0, got2 = 0;
    for (int c = i - 1; c >= i - n; --c) {
        if (got1 < 2 && s.s1[c] != '-') l1[got1++] = s.s1[c];
        if (got2 < 2 && s.s2[c] != '-') l2[got2++] = s.s2[c];
        if ((got1 == 2 && got2 >= 1) || (got2 == 2 && got1 >= 1)) break;
    }
    const bool strand1_two = got1 == 2 && got2 == 1;
    if (!strand1_two && !(got2 == 2 && got1 == 1)) {
        report("\nError TNemtor::asint12: unknown base accounted!");
        return error_result();
    }
    // (y, z) = (farther, nearer) letter of the strand holding two, x the single one
    const char x = strand1_two ? l2[0] : l1[0];
    const char y = strand1_two ? l1[1] : l2[1];
    const char z = strand1_two ? l1[0] : l2[0];
    TAsintOutcome outcome;
    const TdGdH r = asint12_letters(tables_, s.s1[i - 1 - n], s.s2[i - 1 - n], s.s1[i], s.s2[i], x,
                                    y, z, strand1_two, outcome);
    if (outcome == TAsintOutcome::value) return r;
    TdGdH e = loop(1, 2) + iloop_ends_gapped(s, i, n);
    e.mark(W_ILS_NM);
    return e;
}

// ---------------------------------------------------------------- loop sizes

TdGdH TNemtor::loop(int u1, int u2) const {
    if (u1 < 0 || u2 < 0) return error_result();
    if (u1 == 0 && u2 == 0) {
        report("\nError TNemtor::loop(): lopp of zero length accounted!");
        return TdGdH();
    }
    int n = u1 + u2;
    double extra = 0.0;
    if (n > 30) {
        // extrapolation beyond the tabulated sizes: R T ln(n / 30), R in kcal/(mol K)
        extra = kGasConstant / kCalPerKcal * tables_.temperature * std::log(n / 30.0);
        n = 30;
    }
    if (u1 == 0 || u2 == 0)
        return TdGdH(tables_.bulge_dg[n - 1] + extra, tables_.fold.bulge_dh[n - 1]);
    double dg = tables_.interior_dg[n - 1] + extra;
    if (u1 != u2) {
        const double f = tables_.ninio_f[std::min({u1, u2, 4}) - 1];
        dg += std::min(static_cast<double>(tables_.max_correction), std::abs(u1 - u2) * f);
    }
    return TdGdH(dg, 0.0);
}

TdGdH TNemtor::hairpin_loop(int size) const {
    if (size < 3) return error_result();
    double extra = 0.0;
    int n = size;
    if (n > 30) {
        // the same extrapolation beyond the tabulated sizes as loop()
        extra = kGasConstant / kCalPerKcal * tables_.temperature * std::log(n / 30.0);
        n = 30;
    }
    return TdGdH(tables_.hairpin_dg[n - 1] + extra, tables_.fold.hairpin_dh[n - 1]);
}

TdGdH TNemtor::end_penalty(const TStrands& s, TPos p) const {
    const char x = s.s1[p.i];
    return (x == 'a' || x == 't') ? terminal_at() : TdGdH();
}

bool TNemtor::facing_letters_pair(const TStrands& s, TPos p, bool after) const {
    const int d = after ? 1 : -1;
    return aligned_mismatch(s.s1[p.i + d], s.s2[p.j + d]) == 12;
}

TdGdH TNemtor::hairpin(const TStrands& s, TPos p, int size) const {
    TdGdH r = hairpin_loop(size);
    if (!r.is_ok()) return r;
    const TFoldTerms& fold = tables_.fold;
    if (fold.hairpin_mismatch_set) {
        // the first mismatch from the hairpin table, complementary letters included
        // letters of the loop next to the pair: x after the 5' letter, y before the 3' one
        const int c = pair_class(s.s1[p.i], s.s2[p.j]);
        const int x = base_code(s.s1[p.i + 1]), y = base_code(complement(s.s2[p.j + 1]));
        if (c < 0 || c > 5 || x < 0 || x > 3 || y < 0 || y > 3) return error_result();
        r += TdGdH(fold.hairpin_mismatch_dg[c][x * 4 + y], fold.hairpin_mismatch_dh[c][x * 4 + y]);
        if ((size == 3 || size == 4) && !fold.hairpin_special.empty()) {
            const auto it = fold.hairpin_special.find(std::string(s.s1 + p.i, size + 2));
            if (it != fold.hairpin_special.end()) r += it->second;
        }
        return r + end_penalty(s, p);
    }
    // The first loop letters may be complementary; the terminal-mismatch table has no entry
    // for a pair, so they add nothing.
    if (!facing_letters_pair(s, p, true)) r += iloopapp_open(s, p);
    return r + end_penalty(s, p);
}

int loop_state(int u1, int u2) {
    if (u1 == u2) {
        if (u1 == 1) return ST_SINT2;
        if (u1 == 2) return ST_SINT4;
        return ST_OPEN;
    }
    if ((u1 == 0 || u2 == 0) && u1 + u2 < 2) return ST_BULDGE;
    if ((u1 == 1 && u2 == 2) || (u1 == 2 && u2 == 1)) return ST_ASINT12;
    return ST_OPEN;
}

TdGdH TNemtor::interior_loop(const TStrands& s, TPos a, TPos b) const {
    const int u1 = b.i - a.i - 1, u2 = b.j - a.j - 1;
    if (u1 < 0 || u2 < 0 || (u1 == 0 && u2 == 0)) return error_result();
    if (u1 > 0 && u2 > 0 && (facing_letters_pair(s, a, true) || facing_letters_pair(s, b, false)))
        return error_result();
    switch (loop_state(u1, u2)) {
        case ST_SINT2:
            return get_sim2(s, b);
        case ST_SINT4:
            return sim4(s, b);
        case ST_ASINT12:
            return asint12(s, b, u1);
        case ST_BULDGE:
            return loop(u1, u2) + get_stack(s, a, b);
        default:
            // a longer bulge: the size and an end penalty on each A.T closing pair; any other
            // loop: the size and a terminal mismatch on each side
            if (u1 == 0 || u2 == 0) return loop(u1, u2) + end_penalty(s, b) + end_penalty(s, a);
            return loop(u1, u2) + iloop_ends(s, b, u1, u2);
    }
}

// ---------------------------------------------------------------- dangling ends

TdGdH TNemtor::dangle5(const TStrands& s, TPos p) const {
    const int pc = g_class(s.s1[p.i], s.s2[p.j]);
    if (pc < 0 || pc > 5) {
        report("\nError TdGdH TNemtor::dangle5()const: unrecognized base pair!");
        return error_result();
    }
    const int row = reverse_pair(pc);
    TdGdH r;
    const int a = base_code_as_g(s.s1[p.i - 1], r), b = base_code_as_g(s.s2[p.j - 1], r);
    if (a >= 0 && a < 4) r += TdGdH(tables_.dangle_dg[row][a + 4], tables_.dangle_dh[row][a + 4]);
    if (b >= 0 && b < 4) r += TdGdH(tables_.dangle_dg[row][3 - b], tables_.dangle_dh[row][3 - b]);
    return r;
}

TdGdH TNemtor::dangle3(const TStrands& s, TPos p) const {
    const int pc = g_class(s.s1[p.i], s.s2[p.j]);
    if (pc < 0 || pc > 5) {
        report("\nError TdGdH TNemtor::dangle3()const: unrecognized base pair!");
        return error_result();
    }
    TdGdH r;
    const int a = base_code_as_g(s.s1[p.i + 1], r), b = base_code_as_g(s.s2[p.j + 1], r);
    if (a >= 0 && a < 4) r += TdGdH(tables_.dangle_dg[pc][a], tables_.dangle_dh[pc][a]);
    if (b >= 0 && b < 4) r += TdGdH(tables_.dangle_dg[pc][7 - b], tables_.dangle_dh[pc][7 - b]);
    return r;
}

TdGdH TNemtor::frayed_end(const TStrands& s, TPos end, TPos next, bool five_prime) const {
    TdGdH f(1000.0, 1000.0);
    const char x = s.s1[next.i];
    const int c = base_code(x);
    if (x != s.s2[next.j] || c < 0 || c > 3) return f;
    f = five_prime ? dangle5(s, next) - get_stack(s, end, next)
                   : dangle3(s, next) - get_stack(s, next, end);
    if (x == 'a' || x == 't') f += terminal_at();
    return f;
}

}  // namespace NearestNeighbour
