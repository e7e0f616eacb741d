#include "nemtor/TThermODyn.h"

#include <cstdio>

#include "dgdh/diagnostics.h"
#include "dgdh/fatal.h"

namespace NearestNeighbour {

TThermODyn::TThermODyn(const TNemtor& m) : model(m) { reset(); }

void TThermODyn::attach(const char* s1, const char* s2, int n) {
    s_ = TStrands{s1, s2};
    n_ = n;
    reset();
}

void TThermODyn::reset() {
    cur.reset();
    open.reset();
}

int TThermODyn::get_curr_state(int i) const {
    if (!pair_at(i)) return ST_NONE;
    if (cur.len == -1) return ST_OPEN;
    if (cur.len == 0) return ST_STACK;
    const int u1 = cur.len - cur.gaps1, u2 = cur.len - cur.gaps2;
    if (u1 < 0 || u2 < 0 || (u1 == 0 && u2 == 0))
        raise_fatal("\nError TThermODyn::get_curr_state: wrong state!");
    return loop_state(u1, u2);
}

int TThermODyn::step(int i, TdGdH& loopE, int& loopLen, TdGdH& stepE, int& stepLen) {
    loopE = TdGdH();
    stepE = TdGdH();
    loopLen = -1;
    stepLen = -1;

    if (self()) {
        if (cur.len == -1) {
            cur.len = 0;
            return ST_OPEN;
        }
        stepLen = 0;
        if (s_.s1[i] == '-') {
            cur.len += 1;
        } else {
            stepE = model.stack_across(s_, i, cur.len);
            cur.len = 0;
        }
        return ST_STACK;
    }

    const int st = get_curr_state(i);
    if (st == ST_NONE) {
        if (cur.len >= 0) {
            cur.len += 1;
            if (s_.s1[i] == '-') cur.gaps1 += 1;
            if (s_.s2[i] == '-') cur.gaps2 += 1;
        }
        return ST_NONE;
    }
    if (st == ST_OPEN) {
        // Nothing is scored yet: generic loops separated by lone pairs merge into one loop.
        if (open.len == -1) open.len = 0;
        if (cur.len > 0) {
            open.len += cur.len + 1;  // the lone pair at i joins the region
            open.gaps1 += cur.gaps1;
            open.gaps2 += cur.gaps2;
        }
        stepLen = cur.len;
        cur.reset();
        cur.len = 0;
        return ST_OPEN;
    }

    if (open.len > 0) {
        // the pending generic loop, closed on its 3' side by the pair before this motif
        open.len -= 1;
        const int u1 = open.len - open.gaps1, u2 = open.len - open.gaps2;
        const int c = i - cur.len - 1;
        loopE = model.loop(u1, u2);
        if (u1 != 0 && u2 != 0) {
            loopE += model.iloop_ends_gapped(s_, c, open.len);
        } else if (u1 + u2 == 1) {
            loopE += model.stack_across(s_, c, open.len);
        } else {
            loopE += model.end_penalty(s_, TPos{c, c});
            const int o = c - (u1 + u2 + 1);
            if (o >= 0) loopE += model.end_penalty(s_, TPos{o, o});
        }
        loopLen = open.len;
        open.reset();
        open.len = 0;
    }

    switch (st) {
        case ST_STACK:
            stepE = model.stack_across(s_, i, cur.len);
            break;
        case ST_SINT2:
            stepE = model.sim2(s_, i, cur.len);
            break;
        case ST_SINT4:
            stepE = model.sim4(s_, i, cur.len);
            break;
        case ST_ASINT12:
            stepE = model.asint12(s_, i, cur.len);
            break;
        default: {  // ST_BULDGE
            const int u1 = cur.len - cur.gaps1, u2 = cur.len - cur.gaps2;
            stepE = model.loop(u1, u2) + model.stack_across(s_, i, cur.len);
            break;
        }
    }
    stepLen = cur.len;
    cur.reset();
    cur.len = 0;
    return st;
}

TdGdH TThermODyn::score5term(int k) const {
    TdGdH e;
    int t = k;
    if (!pair_at(k)) {
        t = k + 1;
        if (!pair_at(t)) {
            diagnostic("\nError TThermODyn::score5term(): wrong 5'-dangling end accounted!");
            return TdGdH();
        }
        e = model.dangle5(s_, TPos{t, t});
    }
    e += model.end_penalty(s_, TPos{t, t});

    // frayed alternative: the terminal pair opens and its bases dangle on the next pair
    TdGdH f(1000.0, 1000.0);
    const int u = t + 1;
    if (u < n_) f = model.frayed_end(s_, TPos{t, t}, TPos{u, u}, true);
    return f.dG < e.dG ? f : e;
}

TdGdH TThermODyn::score3term(int k) const {
    TdGdH e;
    int t = k;
    if (!pair_at(k)) {
        t = k - 1;
        if (!pair_at(t)) {
            diagnostic("\nError TThermODyn::score3term(): wrong 3'-dangling end accounted!");
            return TdGdH();
        }
        e = model.dangle3(s_, TPos{t, t});
    }
    e += model.end_penalty(s_, TPos{t, t});

    TdGdH f(1000.0, 1000.0);
    const int u = t - 1;
    if (u >= 0) f = model.frayed_end(s_, TPos{t, t}, TPos{u, u}, false);
    return f.dG < e.dG ? f : e;
}

TdGdH score_duplex(const char* s1, const char* s2, int n, TThermODyn& thermo,
                   std::vector<TNemMessageInfo>& messages) {
    thermo.attach(s1, s2, n);
    const std::size_t first_message = messages.size();
    TdGdH total, head, tail;
    std::vector<TNemMessageInfo> head_msgs, tail_msgs;
    int first_stack = -1, last_stack = -1, first_paired = -1, last_paired = -1;

    for (int i = 0; i < n; ++i) {
        TdGdH loopE, stepE;
        int loopLen, stepLen;
        const int st = thermo.step(i, loopE, loopLen, stepE, stepLen);
        if (st == ST_NONE) continue;

        if (first_paired == -1) first_paired = i;
        last_paired = i;
        std::vector<TNemMessageInfo>* list;  // where this column's messages go
        if (st == ST_STACK) {
            if (first_stack == -1) {
                first_stack = i - 1;
            } else {
                // the motifs since the last stack lie inside the helix: they count
                total += tail;
                tail = TdGdH();
                if (!tail_msgs.empty()) {
                    messages.insert(messages.end(), tail_msgs.begin(), tail_msgs.end());
                    tail_msgs.clear();
                }
            }
            last_stack = i;
            total += stepE + loopE;
            list = &messages;
        } else if (first_stack == -1) {
            head += loopE + stepE;
            list = &head_msgs;
        } else {
            tail += loopE + stepE;
            list = &tail_msgs;
        }
        if (loopE.needs_report()) {
            list->emplace_back(loopE.flags, static_cast<std::uint8_t>(ST_LOOP));
            list->back().place(i - 1 - stepLen, loopLen);
        }
        if (stepE.needs_report()) {
            list->emplace_back(stepE.flags, static_cast<std::uint8_t>(st));
            list->back().place(i, stepLen);
        }
    }

    if (first_paired == -1) {
        // nothing pairs: no duplex ends to score
        TdGdH r;
        r.mark(E_ERROR_NM);
        return r;
    }

    // 5' end: motifs before the first stack count only when they beat ending at that stack
    TdGdH e5 = thermo.score5term(first_paired == 0 ? 0 : first_paired - 1);
    if (first_paired < first_stack) {
        const TdGdH a = thermo.score5term(first_stack - 1);
        e5 += head;
        if (e5.dG <= a.dG) {
            total += e5;
            messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(first_message),
                            head_msgs.begin(), head_msgs.end());
        } else {
            total += a;
        }
    } else {
        total += e5;
    }

    total += thermo.model.initiation();

    // 3' end, the same with the motifs after the last stack
    TdGdH e3 = thermo.score3term(last_paired == n - 1 ? last_paired : last_paired + 1);
    if (last_stack >= 0 && last_stack < last_paired) {
        const TdGdH a = thermo.score3term(last_stack + 1);
        e3 += tail;
        if (e3.dG <= a.dG) {
            total += e3;
            messages.insert(messages.end(), tail_msgs.begin(), tail_msgs.end());
        } else {
            total += a;
        }
    } else {
        total += e3;
    }
    return total;
}

namespace {

// Runs of gaps in strand a (b the other strand) that could be shifted by one column to make
// a better match. Whether a column is a pair is always judged on the duplex itself (s), whichever
// strand holds the gaps: a wobble or an inosine pair does not read the same with the strands
// swapped.
bool gap_shift_possible(const TNemtor& model, const TStrands& s, const char* a, const char* b,
                        int n) {
    int c = 0;
    while (c < n) {
        if (a[c] != '-') {
            ++c;
            continue;
        }
        const int r = c;
        while (c < n && a[c] == '-') ++c;
        const int p = c;
        if (r == 0 || p == n) continue;
        if (model.is_pair(s, TPos{r - 1, r - 1}) && b[r] == a[p]) return true;
        if (model.is_pair(s, TPos{p, p}) && b[r] == a[r - 1]) return true;
    }
    return false;
}

}  // namespace

bool alignment_doubtful(const char* s1, const char* s2, int n, const TNemtor& model, int& count) {
    const TStrands s{s1, s2};
    if (gap_shift_possible(model, s, s1, s2, n)) return true;
    if (gap_shift_possible(model, s, s2, s1, n)) return true;

    int pairs = 0;
    bool doubtful = false;
    bool gap_run1 = false, gap_run2 = false;  // gaps seen in the current run of gapped columns
    int run = 0, prev_run = -1;               // current and previous runs of pair columns
    bool region_gap = false;                  // a gap since the previous run of pairs ended
    for (int i = 0; i < n; ++i) {
        const bool g1 = s1[i] == '-', g2 = s2[i] == '-';
        if (g1 || g2) {
            gap_run1 = gap_run1 || g1;
            gap_run2 = gap_run2 || g2;
            if (gap_run1 && gap_run2) doubtful = true;
        } else {
            gap_run1 = gap_run2 = false;
        }
        if (model.is_pair(s, TPos{i, i})) {
            ++pairs;
            ++run;
            continue;
        }
        if (run > 0) {
            if (prev_run >= 0 && region_gap && (prev_run < 3 || run < 3)) doubtful = true;
            prev_run = run;
            run = 0;
            region_gap = false;
        }
        if (g1 || g2) region_gap = true;
    }
    if (run > 0 && prev_run >= 0 && region_gap && (prev_run < 3 || run < 3)) doubtful = true;

    count = pairs;
    if (doubtful) return true;
    if (n <= 0) return true;  // nothing to score
    return static_cast<double>(pairs) / n < 0.7;
}

}  // namespace NearestNeighbour
