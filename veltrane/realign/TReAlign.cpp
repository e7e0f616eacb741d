#include "realign/TReAlign.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "dgdh/diagnostics.h"
#include "dgdh/fatal.h"

namespace ReAlignment {

using NearestNeighbour::ST_ASINT12;
using NearestNeighbour::ST_BULDGE;
using NearestNeighbour::ST_CLOSING;
using NearestNeighbour::ST_EXTLOOP;
using NearestNeighbour::ST_LOOP;
using NearestNeighbour::ST_SINT2;
using NearestNeighbour::ST_SINT4;
using NearestNeighbour::ST_STACK;
using NearestNeighbour::TdGdH;
using NearestNeighbour::TNemMessageInfo;
using NearestNeighbour::TPos;

namespace {
// The terminal A.T penalty applies when strand 1 holds A or T in the closing pair.
bool is_at(char x) { return x == 'a' || x == 't'; }
// A message record of a motif closed on its 3' side by pair `at`, with len1 and len2 unpaired
// nucleotides on the two strands.
TNemMessageInfo motif_message(int flags, char state, TPair at, int len1, int len2) {
    TNemMessageInfo m(flags, static_cast<std::uint8_t>(state));
    m.pos1 = at.first;
    m.pos2 = at.second;
    m.len1 = len1;
    m.len2 = len2;
    return m;
}
}  // namespace

// ---------------------------------------------------------------- TStem

TStem::TStem(TVertexNumbers& numbers, TPair first, int length)
    : TGrVertex(numbers), start_i(first.first), start_j(first.second), len(length) {}

TPair TStem::first_pair() const { return {start_i, start_j}; }

TPair TStem::last_pair() const { return {start_i + len - 1, start_j + len - 1}; }

int TStem::length() const { return len; }

TAlignWeight TStem::own_weight() const { return stem_weight; }

bool TStem::has_messages() const { return !stack_flags.empty(); }

void TStem::get_messages(std::vector<TNemMessageInfo>& list) const {
    for (const auto& [k, flags] : stack_flags) {
        const int off = static_cast<int>(k);
        list.push_back(motif_message(flags, ST_STACK, {start_i + off, start_j + off}, 0, 0));
    }
}

void TStem::set_message(unsigned offset, int flags) { stack_flags.emplace(offset, flags); }

// ---------------------------------------------------------------- THelixScorer

THelixScorer::THelixScorer(const NearestNeighbour::TNemtor& model,
                           NearestNeighbour::TStrands strands, int n1, int n2)
    : model_(model), strands_(strands), n1_(n1), n2_(n2) {}

bool THelixScorer::pairs(int i, int j) const { return model_.is_pair(strands_, TPos{i, j}); }

// ---------------------------------------------------------------- TReAlign

TReAlign::TReAlign(const char* strand1, const char* strand2, int column_count,
                   const NearestNeighbour::TNemtor& nemtor, int minimum_stem)
    : model(nemtor), min_stem(minimum_stem) {
    std::vector<TReAlReg> regions;
    scan(strand1, strand2, column_count, regions);

    seq1.reserve(static_cast<std::size_t>(n1) + 2);
    seq2.reserve(static_cast<std::size_t>(n2) + 2);
    seq1.push_back('\0');
    seq2.push_back('\0');
    for (int c = 0; c < column_count; ++c) {
        if (strand1[c] != '-') seq1.push_back(strand1[c]);
        if (strand2[c] != '-') seq2.push_back(strand2[c]);
    }
    seq1.push_back('\0');
    seq2.push_back('\0');
    scorer.emplace(model, NearestNeighbour::TStrands{seq1.data() + 1, seq2.data() + 1}, n1, n2);

    if (stems.empty()) {
        NearestNeighbour::diagnostic(
            "\nError TReAlign::TReAlign(): The alignment identity is too low!");
        return;
    }

    // The helices of the given alignment: the path it stands for, end loops included.
    char kind = ST_CLOSING;
    TStem* first = stems.front().get();
    TStem* last = stems.back().get();
    first->stem_weight = scorer->score_stem(first);
    TAlignWeight w = scorer->score_loop(nullptr, first, kind);
    sink.start().link(first, w, kind);
    for (std::size_t k = 1; k < stems.size(); ++k)
        stems[k]->stem_weight = scorer->score_stem(stems[k].get());
    w = scorer->score_loop(last, nullptr, kind);
    last->link(&sink, w, kind);

    build_graph(regions);

    TRange range;
    range.reserve(stems.size() + 1);
    range.push_back(&sink);
    for (const TStemPtr& h : stems) range.push_back(h.get());
    solve_graph(range);

    path_found = read_path();
}

TReAlign::TStemPtr TReAlign::new_stem(TPair first, int length) {
    return std::make_unique<TStem>(numbers, first, length);
}

void TReAlign::scan(const char* strand1, const char* strand2, int column_count,
                    std::vector<TReAlReg>& regions) {
    const NearestNeighbour::TStrands gapped{strand1, strand2};
    int p1 = 0, p2 = 0, run = 0;
    TPair run_start{0, 0};
    // Something between the last helix and the next one that makes the gap worth searching:
    // a run of pairs too short for a helix, or a column with a gap (opposite gaps a few columns
    // apart leave the same number of letters on both strands, yet may hide a longer helix).
    bool irregular = false;
    for (int c = 0; c < column_count; ++c) {
        // A column with a gap is never a formed pair, whatever the pairing test says of it
        // (inosine over a gap would otherwise join a helix and shift its strand-2 positions).
        const bool gap = strand1[c] == '-' || strand2[c] == '-';
        if (!gap && model.is_pair(gapped, TPos{c, c})) {
            if (run == 0) run_start = {p1, p2};
            ++run;
        } else {
            if (run >= min_stem)
                close_helix(run_start, run, irregular, regions);
            else if (run > 0)
                irregular = true;
            if (gap) irregular = true;
            run = 0;
        }
        if (strand1[c] != '-') ++p1;
        if (strand2[c] != '-') ++p2;
    }
    n1 = p1;
    n2 = p2;
    if (run < min_stem) {
        if (!stems.empty()) regions.push_back({stems.back()->last_pair(), {n1 - 1, n2 - 1}});
    } else {
        close_helix(run_start, run, irregular, regions);
    }
}

void TReAlign::close_helix(TPair run_start, int run, bool& irregular,
                           std::vector<TReAlReg>& regions) {
    if (stems.empty()) {
        if (run_start != TPair{0, 0}) regions.push_back({{0, 0}, run_start});
    } else {
        const TPair e = stems.back()->last_pair();
        if (run_start.first - e.first != run_start.second - e.second || irregular)
            regions.push_back({e, run_start});
    }
    irregular = false;
    stems.push_back(new_stem(run_start, run));
}

void TReAlign::extend_to_right(TStem* h) const {
    for (TPair e = h->last_pair();
         e.first + 1 < n1 && e.second + 1 < n2 && pairs(e.first + 1, e.second + 1);
         e = h->last_pair())
        h->extend_right();
}

void TReAlign::extend_to_left(TStem* h) const {
    while (h->start_i - 1 >= 0 && h->start_j - 1 >= 0 && pairs(h->start_i - 1, h->start_j - 1))
        h->extend_left();
}

void TReAlign::search_region(const TReAlReg& r) {
    const int i0 = r.first_corner.first, j0 = r.first_corner.second;
    const int i1 = r.last_corner.first, j1 = r.last_corner.second;
    const int w = i1 - i0 + 1;
    if (w <= 0 || j1 < j0) return;
    // Run lengths along the diagonals of the previous and the current row; entry -1 stays 0.
    std::vector<int> prev_row(w + 1, 0), cur_row(w + 1, 0);
    std::vector<TStemPtr> start_touching, end_touching, both_touching;
    for (int j = j0; j <= j1; ++j) {
        const int* prev = prev_row.data() + 1;
        int* cur = cur_row.data() + 1;
        for (int i = i0; i <= i1; ++i) {
            const int k = i - i0;
            if (!pairs(i, j)) {
                cur[k] = 0;
                const int L = prev[k - 1];
                if (L > 0 && !(i - 1 == i0 && j - 1 == j0)) {
                    const TPair s{i - L, j - L};
                    if (s.first == i0 || s.second == j0)
                        start_touching.push_back(new_stem(s, L));
                    else if (L >= min_stem)
                        stems.push_back(new_stem(s, L));
                }
            } else {
                cur[k] = prev[k - 1] + 1;
                if ((i == i1 || j == j1) && (!(i == i1 && j == j1) || cur[k] > 1)) {
                    const int m = cur[k];
                    const TPair s{i - m + 1, j - m + 1};
                    if (s.first == i0 || s.second == j0)
                        both_touching.push_back(new_stem(s, m));
                    else
                        end_touching.push_back(new_stem(s, m));
                }
            }
        }
        std::swap(prev_row, cur_row);
    }
    while (!both_touching.empty()) {
        extend_to_right(both_touching.back().get());
        start_touching.push_back(std::move(both_touching.back()));
        both_touching.pop_back();
    }
    // Takes the helices of a list from its back, grows each one and keeps those of min_stem pairs.
    const auto keep_grown = [this](std::vector<TStemPtr>& list,
                                   void (TReAlign::*grow)(TStem*) const) {
        while (!list.empty()) {
            TStemPtr h = std::move(list.back());
            list.pop_back();
            (this->*grow)(h.get());
            if (h->len >= min_stem) stems.push_back(std::move(h));
        }
    };
    keep_grown(end_touching, &TReAlign::extend_to_right);
    keep_grown(start_touching, &TReAlign::extend_to_left);
}

void TReAlign::sort_stems() {
    // By first pair, then shorter first; helices equal in both keep the order of their finding.
    std::stable_sort(stems.begin(), stems.end(), [](const TStemPtr& a, const TStemPtr& b) {
        if (a->start_i != b->start_i) return a->start_i < b->start_i;
        if (a->start_j != b->start_j) return a->start_j < b->start_j;
        return a->len < b->len;
    });
}

void TReAlign::add_trimmed_copies() {
    // Two helices on different diagonals that overlap on a strand cannot both be on a path, yet
    // the best pairing often uses parts of both: a bulge written a column or two away from its
    // place, or next to a run of one base, leaves exactly that. Over an overlap of t pairs the
    // bulge may sit anywhere, so each overlapping pair gets copies of the 5' helix shortened at
    // its 3' end and copies of the 3' helix shortened at its 5' end, by 1 .. t pairs: a copy of
    // one shortened by x abuts, on the overlapping strand, the copy of the other shortened by
    // t - x, and a bulge joins them. Only helices whose diagonals lie one or two apart (a bulge
    // of one or two letters) are trimmed; long overlaps (repeats) get the nearest kMaxTrim trims
    // and the whole trim t only; and beyond kFreeCopies the copies never outnumber the helices
    // they come from. A copy takes about as many links as its helix, so on large graphs this
    // keeps the linking cost within four times that of the helices alone.
    constexpr int kMaxShift = 2;
    constexpr int kMaxTrim = 6;
    constexpr std::size_t kFreeCopies = 256;
    const std::size_t max_copies = std::max(stems.size(), kFreeCopies);
    std::set<std::tuple<int, int, int>> known;
    for (const TStemPtr& h : stems) known.emplace(h->start_i, h->start_j, h->len);
    std::vector<TStemPtr> copies;
    const auto add = [&](TPair first, int length) {
        if (length >= min_stem && copies.size() < max_copies &&
            known.emplace(first.first, first.second, length).second)
            copies.push_back(new_stem(first, length));
    };
    for (std::size_t x = 0; x < stems.size() && copies.size() < max_copies; ++x) {
        const TStem* a = stems[x].get();
        const TPair e = a->last_pair();
        for (std::size_t y = x + 1; y < stems.size(); ++y) {
            const TStem* b = stems[y].get();
            const TPair s = b->first_pair();
            if (s.first > e.first && s.second > e.second) continue;  // no overlap
            const int shift = std::abs((s.first - s.second) - (a->start_i - a->start_j));
            if (shift == 0 || shift > kMaxShift) continue;  // one diagonal, or too far apart
            const TPair f = b->last_pair();
            if (s.first <= a->start_i || s.second <= a->start_j || f.first <= e.first ||
                f.second <= e.second)
                continue;  // b does not lie after a on both strands
            const int t = std::max(e.first - s.first, e.second - s.second) + 1;
            for (int k = 1; k <= t; k = (k < kMaxTrim || k == t) ? k + 1 : t) {
                add(a->first_pair(), a->len - k);
                add({s.first + k, s.second + k}, b->len - k);
            }
        }
    }
    for (TStemPtr& c : copies) stems.push_back(std::move(c));
}

void TReAlign::build_graph(const std::vector<TReAlReg>& regions) {
    for (const TReAlReg& r : regions) search_region(r);
    sort_stems();
    add_trimmed_copies();
    sort_stems();

    char kind = ST_CLOSING;
    for (std::size_t x = 0; x < stems.size(); ++x) {
        TStem* a = stems[x].get();
        if (a->stem_weight.is_zero()) a->stem_weight = scorer->score_stem(a);
        for (std::size_t y = x + 1; y < stems.size(); ++y) {
            TStem* b = stems[y].get();
            if (scorer->islinkage(a, b)) {
                const TAlignWeight w = scorer->score_loop(a, b, kind);
                a->link(b, w, kind);
            }
        }
    }
    // Any helix may begin or end the duplex: the best pairing may leave out what lies before
    // or after it (a shortened copy above all). The given alignment's ends are linked already.
    TGrVertex& start = sink.start();
    for (const TStemPtr& p : stems) {
        TStem* h = p.get();
        if (start.links.count(h) == 0) {
            const TAlignWeight w = scorer->score_loop(nullptr, h, kind);
            start.link(h, w, kind);
        }
        if (h->links.count(&sink) == 0) {
            const TAlignWeight w = scorer->score_loop(h, nullptr, kind);
            h->link(&sink, w, kind);
        }
    }
}

bool THelixScorer::islinkage(const TStem* a, const TStem* b) const {
    if (a == nullptr || b == nullptr)
        NearestNeighbour::raise_fatal("\nError TReAlign::islinkage(): NULL parameter!");
    const TPair e = a->last_pair();
    const TPair s = b->first_pair();
    if (s.first <= e.first || s.second <= e.second) return false;
    // Helices that abut on one diagonal leave no unpaired nucleotide between them: no loop
    // joins them. (Pairing depends on the neighbours, so a helix of the given alignment can
    // begin right where a helix found in a region stops.)
    if (s.first == e.first + 1 && s.second == e.second + 1) return false;
    if (pairs(e.first + 1, e.second + 1) && e.first + 1 != s.first && e.second + 1 != s.second)
        return false;  // a could grow into the loop
    if (!pairs(s.first - 1, s.second - 1) || s.first == e.first + 1 || s.second == e.second + 1)
        return true;
    return false;  // b could grow back into the loop
}

TAlignWeight THelixScorer::score_stem(TStem* h) const {
    if (h == nullptr)
        NearestNeighbour::raise_fatal(
            "\nError TAlignWeight TReAlign::score_stem(): the NULL parameter!");
    const int i = h->start_i, j = h->start_j;
    TAlignWeight total(0.0, 0.0);
    for (int k = h->len - 1; k >= 1; --k) {
        const TdGdH s = model_.get_stack(strands_, TPos{i + k - 1, j + k - 1}, TPos{i + k, j + k});
        if (s.needs_report()) h->set_message(static_cast<unsigned>(k), s.flags);
        total += s;
    }
    return total;
}

TAlignWeight THelixScorer::score_loop(const TStem* a, const TStem* b, char& kind) const {
    kind = ST_CLOSING;
    if (a == nullptr && b == nullptr)
        NearestNeighbour::raise_fatal(
            "\nError AlignWeight TReAlign::score_loop(): both parameters are NULLable!");
    const NearestNeighbour::TStrands& st = strands_;

    if (a == nullptr) {  // 5' exterior loop before b
        const int i = b->start_i, j = b->start_j;
        TAlignWeight total(0.0, 0.0);
        if (i != 0 || j != 0) total += model_.dangle5(st, TPos{i, j});
        if (is_at(letter1(i))) total += model_.terminal_at();
        // The first pair may fray: its stack is taken back and the next pair dangles (the NUL
        // after the strand ends the next pair).
        const TAlignWeight alt = model_.frayed_end(st, TPos{i, j}, TPos{i + 1, j + 1}, true);
        if (alt.dG < total.dG) total = alt;
        total += model_.initiation();
        kind = ST_EXTLOOP;
        return total;
    }

    if (b == nullptr) {  // 3' exterior loop after a
        const TPair e = a->last_pair();
        const int i = e.first, j = e.second;
        TAlignWeight total(0.0, 0.0);
        if (i != n1_ - 1 || j != n2_ - 1) total += model_.dangle3(st, TPos{i, j});
        if (is_at(letter1(i))) total += model_.terminal_at();
        const TAlignWeight alt = model_.frayed_end(st, TPos{i, j}, TPos{i - 1, j - 1}, false);
        if (alt.dG < total.dG) total = alt;
        kind = ST_EXTLOOP;
        return total;
    }

    const TPair e = a->last_pair();
    const TPair s = b->first_pair();
    const int l1 = s.first - e.first - 1;
    const int l2 = s.second - e.second - 1;
    if (l1 + l2 == 0)
        NearestNeighbour::raise_fatal(
            "\nError TAlignWeight TReAlign::score_loop(): loop of zero size!");
    const TPos close{s.first, s.second};
    if (l1 == 1 && l2 == 1) {
        kind = ST_SINT2;
        return model_.get_sim2(st, close);
    }
    if (l1 == 2 && l2 == 2) {
        kind = ST_SINT4;
        return model_.sim4(st, close);
    }
    if (l1 + l2 == 3 && l1 > 0 && l2 > 0) {
        kind = ST_ASINT12;
        return model_.asint12(st, close, l1);
    }
    TAlignWeight total = model_.loop(l1, l2);
    if (l1 == 0 || l2 == 0) {
        kind = ST_BULDGE;
        if (l1 + l2 == 1) {
            // A one-nucleotide bulge keeps the stack of its closing pairs.
            total += model_.get_stack(st, TPos{e.first, e.second}, close);
        } else {
            if (is_at(letter1(e.first))) total += model_.terminal_at();
            if (is_at(letter1(s.first))) total += model_.terminal_at();
        }
    } else {
        total += model_.iloop_ends(st, close, l1, l2);
        kind = ST_LOOP;
    }
    return total;
}

void solve_graph(TRange& range) {
    try {
        SemiRing::solve(range.begin(), range.end());
    } catch (const std::exception& e) {
        NearestNeighbour::raise_fatal(e.what());
    }
}

bool TReAlign::read_path() {
    // Every complete path may weigh 100.0 or more (then the sink has no predecessor), or the best
    // path may run through a vertex that no path reached: either way there is no realignment.
    const TGrVertex* start = &sink.start();
    const TGrVertex* cur = sink.best_pred;
    while (cur != start) {
        if (cur == nullptr) return false;
        cur = cur->best_pred;
    }

    int columns = 0;
    const TGrVertex* next = &sink;
    cur = sink.best_pred;
    while (cur != start) {
        columns += cur->length();
        const TPair e = cur->last_pair();
        int d1, d2;
        if (next == &sink) {
            d1 = n1 - e.first;
            d2 = n2 - e.second;
        } else {
            const TPair s = next->first_pair();
            d1 = s.first - e.first;
            d2 = s.second - e.second;
        }
        columns += std::max(d1, d2) - 1;
        next = cur;
        cur = cur->best_pred;
    }
    const TPair s = next->first_pair();
    columns += std::max(s.first, s.second);
    aligned_length = columns;
    return true;
}

TdGdH TReAlign::total_weight() const {
    TdGdH w(0.0, 0.0);
    if (stems.empty()) {
        w.mark(NearestNeighbour::E_ERROR_NM);
        w.mark(NearestNeighbour::E_LOWID_NM);
        return w;
    }
    if (!path_found) {
        w.mark(NearestNeighbour::E_ERROR_NM);
        return w;
    }
    return sink.best_weight;
}

int TReAlign::length() const { return aligned_length; }

bool TReAlign::get_alignment(char* out1, char* out2, int capacity) const {
    if (!path_found || stems.empty() || capacity < aligned_length) return false;
    int pos1 = n1 - 1, pos2 = n2 - 1, c = aligned_length - 1;
    TPair bound{n1, n2};
    const TGrVertex* start = &sink.start();
    const TGrVertex* cur = sink.best_pred;
    while (cur != start) {
        const TPair e = cur->last_pair();
        int d1 = bound.first - e.first, d2 = bound.second - e.second;
        // The loop (or 3' end) after the helix: columns with a gap next to the helix after it.
        while (e.first < pos1 || e.second < pos2) {
            if (d1 < d2) {
                out1[c] = '-';
                out2[c] = letter2(pos2--);
                --d2;
            } else if (d2 < d1) {
                out1[c] = letter1(pos1--);
                out2[c] = '-';
                --d1;
            } else {
                out1[c] = letter1(pos1--);
                out2[c] = letter2(pos2--);
            }
            --c;
        }
        bound = cur->first_pair();
        while (bound.first - 1 < pos1 && bound.second - 1 < pos2) {
            out1[c] = letter1(pos1--);
            out2[c] = letter2(pos2--);
            --c;
        }
        cur = cur->best_pred;
    }
    while (pos1 >= 0 && pos2 >= 0) {
        out1[c] = letter1(pos1--);
        out2[c] = letter2(pos2--);
        --c;
    }
    while (pos1 >= 0 || pos2 >= 0) {
        if (pos1 < pos2) {
            out1[c] = '-';
            out2[c] = letter2(pos2--);
        } else {
            out1[c] = letter1(pos1--);
            out2[c] = '-';
        }
        --c;
    }
    return true;
}

int TReAlign::get_messages(std::vector<TNemMessageInfo>& list) const {
    list.clear();
    if (!path_found) return 0;
    const TdGdH total = sink.best_weight;
    if (!total.needs_report()) return total.flags;

    TPair bound{n1, n2};
    const TGrVertex* start = &sink.start();
    const TGrVertex* next = &sink;
    const TGrVertex* cur = sink.best_pred;
    char k = ST_CLOSING;
    TAlignWeight w(0.0, 0.0);
    while (cur != start) {
        cur->find_link(next, k, w);
        if (w.needs_report()) {
            const TPair e = cur->last_pair();
            list.push_back(motif_message(w.flags, k, bound, bound.first - e.first - 1,
                                         bound.second - e.second - 1));
        }
        if (cur->has_messages()) cur->get_messages(list);
        bound = cur->first_pair();
        next = cur;
        cur = cur->best_pred;
    }
    start->find_link(next, k, w);
    if (w.needs_report())
        list.push_back(motif_message(w.flags, k, bound, bound.first - 1, bound.second - 1));
    return total.flags;
}

}  // namespace ReAlignment
