/*
 * Implements the vertices that the semiring path search walks. Each vertex keeps its out-links in
 * a map ordered by creation number and walks them with a stored cursor through first_link and
 * next_link. relax keeps the predecessor that gives the lowest free energy. A plain vertex has no
 * pairs, so its sentinel first and last pairs let it link to, or be reached from, any helix.
 * TGrSink passes its iteration, head and tail on to the start vertex it holds, so one object
 * serves as both source and sink.
 */
#include "realign/TGrVertex.h"

#include <climits>
#include <cstdio>

#include "dgdh/diagnostics.h"

namespace ReAlignment {

// The cursor starts at end(), so a call to next_link before first_link returns the null link.
TGrVertex::TGrVertex(TVertexNumbers& numbers) : cursor(links.end()), serial_(numbers.next()) {}

TGrVertex::TLink TGrVertex::first_link() {
    cursor = links.begin();
    if (cursor == links.end()) return {nullptr, TAlignWeight()};
    return {cursor->first, cursor->second.weight};
}

TGrVertex::TLink TGrVertex::next_link() {
    // Checked before incrementing, because advancing past end() is undefined.
    if (cursor == links.end()) return {nullptr, TAlignWeight()};
    ++cursor;
    if (cursor == links.end()) return {nullptr, TAlignWeight()};
    return {cursor->first, cursor->second.weight};
}

void TGrVertex::init_zero() {
    best_pred = nullptr;
    best_weight = weight_zero();
}

void TGrVertex::init_one() {
    best_pred = nullptr;
    best_weight = weight_one();
}

TGrVertex* TGrVertex::head_vertex() { return this; }

TGrVertex* TGrVertex::tail_vertex() { return this; }

void TGrVertex::relax(SemiRing::vitvertex<TGrVertex, TAlignWeight>* from, TAlignWeight weight) {
    TGrVertex* q = from->tail_vertex();
    // Example: q best -3.0, q own -5.0 and a link of 1.2 give -6.8, which beats the zero weight of
    // 100.0.
    const TAlignWeight candidate = q->best_weight + q->own_weight() + weight;
    // The comparison is strict, so on a tie the first predecessor relaxed is kept.
    if (best_weight.dG > candidate.dG) {
        best_pred = q;
        best_weight = candidate;
    }
}

void TGrVertex::reset_pending() { pending = in_degree; }

bool TGrVertex::link(TGrVertex* target, TAlignWeight weight, char kind) {
    const TPair e = last_pair();
    const TPair s = target->first_pair();
    // The target must start strictly after this vertex ends on both strands. The sentinels (-1,-1)
    // and (INT_MAX,INT_MAX) let the start and sink vertices link with every helix.
    if (e.first >= s.first || e.second >= s.second) return false;
    ++target->in_degree;
    links.emplace(target, TWeightedLink{kind, weight});
    return true;
}

TPair TGrVertex::first_pair() const { return {INT_MAX, INT_MAX}; }

TPair TGrVertex::last_pair() const { return {-1, -1}; }

int TGrVertex::length() const { return 0; }

TAlignWeight TGrVertex::own_weight() const { return TAlignWeight(); }

bool TGrVertex::has_messages() const { return false; }

void TGrVertex::get_messages(std::vector<NearestNeighbour::TNemMessageInfo>& /*list*/) const {}

void TGrVertex::set_message(unsigned /*offset*/, int /*flags*/) {
    NearestNeighbour::diagnostic("\nTGrVertex::set_message(): no realization!");
}

bool TGrVertex::find_link(const TGrVertex* target, char& kind, TAlignWeight& weight) const {
    // Outputs are set before the lookup, so a miss still leaves them defined.
    kind = NearestNeighbour::ST_CLOSING;
    weight = TAlignWeight(0.0, 0.0);
    const auto it = links.find(target);
    if (it == links.end()) return false;
    kind = it->second.kind;
    weight = it->second.weight;
    return true;
}

TGrSink::TGrSink(TVertexNumbers& numbers) : TGrVertex(numbers), start_(numbers) {}

TGrVertex::TLink TGrSink::first_link() { return start_.first_link(); }

TGrVertex::TLink TGrSink::next_link() { return start_.next_link(); }

void TGrSink::init_one() {
    // The sink itself begins at zero; only its start vertex begins at one, as the source.
    init_zero();
    start_.init_one();
}

TGrVertex* TGrSink::head_vertex() { return &start_; }

TGrVertex* TGrSink::tail_vertex() { return &start_; }

}  // namespace ReAlignment
