#pragma once
// Duplex realignment: keeps the helices of a given alignment, searches the doubtful regions
// between them for other helices, and finds the succession of helices and loops of lowest
// free energy by a best-path search over the graph of helices.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "realign/TGrVertex.h"

namespace ReAlignment {

// A helix of consecutive pairs (start_i, start_j), (start_i + 1, start_j + 1), ...
class TStem : public TGrVertex {
  public:
    int start_i;               // strand-1 index of the first pair
    int start_j;               // strand-2 index of the first pair
    int len;                   // number of pairs
    TAlignWeight stem_weight;  // sum of the stacks inside the helix; 0/0 until scored
    std::map<unsigned, int>
        stack_flags;  // stack offset k (1 .. len - 1) -> flag word of its warning

    // The helix of `length` pairs beginning at `first`, numbered in its graph.
    TStem(TVertexNumbers& numbers, TPair first, int length);

    ~TStem() override = default;               // 9
    TPair first_pair() const override;         // 11: (start_i, start_j)
    TPair last_pair() const override;          // 12: the last pair
    int length() const override;               // 13: len
    TAlignWeight own_weight() const override;  // 14: stem_weight
    bool has_messages() const override;        // 15: some stack carries a warning
    void get_messages(
        std::vector<NearestNeighbour::TNemMessageInfo>& list) const override;  // 16: stack records
    void set_message(unsigned offset,
                     int flags) override;  // 17: records a stack warning, first one stays

    void extend_right() { ++len; }  // one more pair at the 3' end
    void extend_left() {
        --start_i;
        --start_j;
        ++len;
    }  // one more pair at the 5' end
};

// Vertices of a graph in the order the search visits them: the sink first, then the helices.
using TRange = std::vector<SemiRing::vitvertex<TGrVertex, TAlignWeight>*>;

// Runs the best-path search over a graph; a graph that is not cohesive is a fatal condition.
void solve_graph(TRange& range);

// The energy rules of the graph: scores helices of two ungapped strands (NUL readable before the
// first and after the last letter) and the loops that may join them.
class THelixScorer {
  public:
    THelixScorer(const NearestNeighbour::TNemtor& model, NearestNeighbour::TStrands strands, int n1,
                 int n2);  // strands of n1 and n2 letters, both borrowed

    bool pairs(int i, int j) const;                        // is (i, j) a formed pair?
    bool islinkage(const TStem* a, const TStem* b) const;  // may a loop join a to b?
    TAlignWeight score_stem(TStem* h) const;  // stacks of a helix; records their warnings on h
    // The loop from a to b and its code in kind; a null a is the 5' end, a null b the 3' end.
    TAlignWeight score_loop(const TStem* a, const TStem* b, char& kind) const;

  private:
    char letter1(int i) const { return strands_.s1[i]; }

    const NearestNeighbour::TNemtor& model_;
    NearestNeighbour::TStrands strands_;
    int n1_;
    int n2_;
};

class TReAlign {
  public:
    // Realigns the gapped strands of column_count columns (NUL readable at [-1] and
    // [column_count]).
    TReAlign(const char* strand1, const char* strand2, int column_count,
             const NearestNeighbour::TNemtor& model, int min_stem);
    TReAlign(const TReAlign&) = delete;
    TReAlign& operator=(const TReAlign&) = delete;

    // Weight of the realigned duplex; error bit set when there is no realignment.
    NearestNeighbour::TdGdH total_weight() const;
    // Number of columns of the realigned alignment, 0 when there is none.
    int length() const;
    // Writes exactly length() columns (no terminator) into out1 and out2; false if capacity is
    // short.
    bool get_alignment(char* out1, char* out2, int capacity) const;
    // Fills list with the warnings and errors of the best path, 3' end first; returns its flags.
    int get_messages(std::vector<NearestNeighbour::TNemMessageInfo>& list) const;

  private:
    // A region of the pair plane searched for helices, both corners included.
    struct TReAlReg {
        TPair first_corner;  // last pair of the helix before, or (0, 0)
        TPair last_corner;   // first pair of the helix after, or (n1 - 1, n2 - 1)
    };
    using TStemPtr = std::unique_ptr<TStem>;

    TVertexNumbers numbers;                  // creation numbers of this graph's vertices
    std::vector<char> seq1;                  // NUL, strand-1 letters, NUL
    std::vector<char> seq2;                  // NUL, strand-2 letters, NUL
    TGrSink sink{numbers};                   // the sink, holding the start vertex
    const NearestNeighbour::TNemtor& model;  // borrowed
    std::optional<THelixScorer> scorer;      // the energy rules on seq1 and seq2, once copied
    std::vector<TStemPtr> stems;             // the helices, vertices of the graph
    int n1 = 0;                              // ungapped length of strand 1
    int n2 = 0;                              // ungapped length of strand 2
    int min_stem;                            // pairs that make a helix
    int aligned_length = 0;                  // columns of the realigned alignment
    bool path_found = false;                 // the search left a complete best path

    TStemPtr new_stem(TPair first, int length);  // a helix numbered in this graph
    bool pairs(int i, int j) const { return scorer->pairs(i, j); }
    char letter1(int i) const { return seq1[static_cast<std::size_t>(i + 1)]; }
    char letter2(int j) const { return seq2[static_cast<std::size_t>(j + 1)]; }
    void scan(const char* strand1, const char* strand2, int column_count,
              std::vector<TReAlReg>& regions);  // helices and regions of the given alignment
    void close_helix(TPair run_start, int run, bool& irregular,
                     std::vector<TReAlReg>& regions);  // appends a helix of the given alignment
    void build_graph(const std::vector<TReAlReg>& regions);  // region search and linking
    void search_region(const TReAlReg& r);                   // new helices of one region
    void sort_stems();                                       // by first pair, then length, stably
    void add_trimmed_copies();             // shortened copies of overlapping helices
    void extend_to_right(TStem* h) const;  // grows a helix along its diagonal to the 3' end
    void extend_to_left(TStem* h) const;   // grows a helix along its diagonal to the 5' end
    bool read_path();                      // checks the best path and computes its length
};

}  // namespace ReAlignment
