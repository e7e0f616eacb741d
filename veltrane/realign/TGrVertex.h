#pragma once
// Vertices of the realignment graph: a plain vertex (the start of every path), the terminal
// vertex pair TGrSink, and the weighted links between them.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "realign/semiring.h"

namespace ReAlignment {

using TAlignWeight = NearestNeighbour::TdGdH;  // weight of a path: free energy, enthalpy, flags
using TPair = std::pair<int, int>;             // (strand-1 index, strand-2 index) of a base pair

// Semiring zero: no path has reached the vertex (a path of dG >= 100.0 is never accepted).
inline TAlignWeight weight_zero() { return TAlignWeight(100.0, 100.0); }
// Semiring one: the weight of the source.
inline TAlignWeight weight_one() { return TAlignWeight(0.0, 0.0); }

class TGrVertex;

// Hands out the creation numbers of one graph's vertices, in creation order; they order the
// links of each vertex by target. One per graph: a vertex only ever links within its graph.
class TVertexNumbers {
  public:
    std::uint64_t next() { return next_++; }  // the number of the vertex being created

  private:
    std::uint64_t next_ = 0;
};

// Orders link targets by the creation of the target vertices (never by address).
struct TCreationOrder {
    using is_transparent = void;
    bool operator()(const TGrVertex* a, const TGrVertex* b) const;
};

class TGrVertex : public SemiRing::vitvertex<TGrVertex, TAlignWeight> {
  public:
    // The value stored per link: the loop code it stands for and the loop's weight.
    struct TWeightedLink {
        char kind;            // loop code (TColumnState): ST_SINT2 .. ST_EXTLOOP
        TAlignWeight weight;  // the loop's free energy, enthalpy and flags
    };
    using TLinks = std::map<TGrVertex*, TWeightedLink, TCreationOrder>;
    using TLink = std::pair<TGrVertex*, TAlignWeight>;

    TLinks links;                    // out-links, at most one per target
    TGrVertex* best_pred = nullptr;  // predecessor on the best path found so far
    TAlignWeight best_weight;        // best path weight from the source, own weight excluded
    TLinks::iterator cursor;         // position of the iteration of first_link/next_link
    int in_degree = 0;               // number of links ending here

    explicit TGrVertex(TVertexNumbers& numbers);  // numbered in its graph
    TGrVertex(const TGrVertex&) = delete;
    TGrVertex& operator=(const TGrVertex&) = delete;

    TLink first_link() override;        // 0: first out-link, (null, 0/0) if none
    TLink next_link() override;         // 1: next out-link, (null, 0/0) at the end
    void init_zero() override;          // 2: best weight = zero, no predecessor
    void init_one() override;           // 3: best weight = one, no predecessor
    TGrVertex* head_vertex() override;  // 4: itself
    TGrVertex* tail_vertex() override;  // 5: itself
    void relax(SemiRing::vitvertex<TGrVertex, TAlignWeight>* from,
               TAlignWeight weight) override;  // 7: keeps a strictly lower free energy
    void reset_pending() override;             // 8: pending = in_degree
    ~TGrVertex() override = default;           // 9
    virtual bool link(TGrVertex* target, TAlignWeight weight,
                      char kind);             // 10: false if not after this
    virtual TPair first_pair() const;         // 11: (INT_MAX, INT_MAX) for a plain vertex
    virtual TPair last_pair() const;          // 12: (-1, -1) for a plain vertex
    virtual int length() const;               // 13: number of pairs, 0
    virtual TAlignWeight own_weight() const;  // 14: weight of the vertex's content, 0/0
    virtual bool has_messages() const;        // 15: false
    virtual void get_messages(
        std::vector<NearestNeighbour::TNemMessageInfo>& list) const;  // 16: nothing
    virtual void set_message(unsigned offset, int flags);  // 17: reports "no realization"
    virtual bool find_link(const TGrVertex* target, char& kind, TAlignWeight& weight) const;  // 18

    std::uint64_t serial() const { return serial_; }  // creation number in its graph

  private:
    std::uint64_t serial_;
};

inline bool TCreationOrder::operator()(const TGrVertex* a, const TGrVertex* b) const {
    return a->serial() < b->serial();
}

// The terminal vertex pair: the sink where every path ends, holding the start vertex where
// every path begins. As the source of the search it lends out the start vertex.
class TGrSink : public TGrVertex {
  public:
    explicit TGrSink(TVertexNumbers& numbers);  // the sink, then its start vertex, numbered

    TLink first_link() override;        // 0: the start vertex's first link
    TLink next_link() override;         // 1: the start vertex's next link
    void init_one() override;           // 3: sink to zero, start vertex to one
    TGrVertex* head_vertex() override;  // 4: the start vertex
    TGrVertex* tail_vertex() override;  // 5: the start vertex
    ~TGrSink() override = default;      // 9: the start vertex, then the sink

    TGrVertex& start() { return start_; }              // the start vertex
    const TGrVertex& start() const { return start_; }  // the start vertex

  private:
    TGrVertex start_;
};

}  // namespace ReAlignment
