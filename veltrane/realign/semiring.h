#pragma once
// Viterbi-type best-path search over a directed acyclic graph of weighted vertices: the product
// of the semiring adds weights along a path, its sum keeps the alternative of lower free energy.
#include <deque>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace SemiRing {

// Root of the vertex hierarchy: V the concrete vertex, VV the Viterbi vertex, W the weight.
template <class V, class VV, class W>
class vertex {
  public:
    int pending = 0;  // in-links not yet relaxed by the running search

    virtual std::pair<V*, W>
    first_link() = 0;  // 0: first out-link (target, weight); null target when none
    virtual std::pair<V*, W> next_link() = 0;  // 1: next out-link; null target at the end
    virtual void init_zero() = 0;              // 2: no path has reached the vertex yet
    virtual void init_one() = 0;               // 3: the vertex is the source of every path
    virtual V* head_vertex() = 0;              // 4: the vertex where paths through this one begin
    virtual V* tail_vertex() = 0;  // 5: the vertex standing for this one as a link's source
    virtual void visited() {}      // 6: hook after every out-link was relaxed
    virtual void relax(VV* from,
                       W weight) {  // 7: offers the path from `from` over a link of `weight`
        (void)from;
        (void)weight;
    }

  protected:
    vertex() = default;
    vertex(const vertex&) = default;
    vertex& operator=(const vertex&) = default;
    ~vertex() = default;
};

// The Viterbi vertex: the class the search works on.
template <class V, class W>
class vitvertex : public vertex<V, vitvertex<V, W>, W> {
  public:
    virtual void reset_pending() = 0;  // 8: pending = number of in-links
    virtual ~vitvertex() = default;    // 9
};

// One step of the search: relaxes every out-link of u and queues the targets that became ready.
template <class VV>
void visit(VV* u, std::deque<VV*>& queue) {
    auto l = u->first_link();
    while (l.first != nullptr) {
        VV* v = l.first;
        v->relax(u, l.second);
        if (--v->pending == 0) queue.push_back(v);
        l = u->next_link();
    }
    u->visited();
}

// Runs the search over the range of Viterbi-vertex pointers [first, last). *first is the sink,
// which also lends out the source; every vertex is visited after all its in-links were relaxed
// (Kahn's order), and the search stops once the sink's last in-link is relaxed.
// Throws std::logic_error("Error of Graph cohesion") when the sink cannot be reached in full.
template <class It>
void solve(It first, It last) {
    auto* src = *first;
    using VV = std::remove_pointer_t<decltype(src)>;
    src->reset_pending();
    src->init_one();
    for (It it = std::next(first); it != last; ++it) {
        (*it)->reset_pending();
        (*it)->init_zero();
    }
    std::deque<VV*> queue;
    VV* cur = src;
    while (src->pending != 0) {
        visit(cur, queue);
        if (queue.empty()) break;
        cur = queue.front();
        queue.pop_front();
    }
    if (src->pending != 0) throw std::logic_error("Error of Graph cohesion");
}

}  // namespace SemiRing
