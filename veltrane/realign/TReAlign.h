#pragma once
// Duplex realignment: keeps the helices of a given alignment, searches the doubtful regions
// between them for other helices, and finds the succession of helices and loops of lowest
// free energy by a best-path search over the graph of helices.
#include <map>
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

    TStem(TPair first, int length);  // the helix of `length` pairs beginning at `first`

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

class TReAlign {
  public:
    // A region of the pair plane searched for helices, both corners included.
    struct TReAlReg {
        TPair first_corner;  // last pair of the helix before, or (0, 0)
        TPair last_corner;   // first pair of the helix after, or (n1 - 1, n2 - 1)
    };

    // Realigns the gapped strands of column_count columns (NUL readable at [-1] and
    // [column_count]).
    TReAlign(const char* strand1, const char* strand2, int column_count,
             const NearestNeighbour::TNemtor& model, int min_stem);
    ~TReAlign();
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

  protected:
    using TRange = std::vector<SemiRing::vitvertex<TGrVertex, TAlignWeight>*>;

    bool islinkage(const TStem* a, const TStem* b) const;  // may a loop join a to b?
    TAlignWeight score_stem(TStem* h) const;               // stacks of a helix
    TAlignWeight score_loop(const TStem* a, const TStem* b, char& kind) const;  // loop from a to b
    void build_graph(const std::vector<TReAlReg>& regions);  // region search and linking
    static void solve(TRange& range);  // the search; a broken graph is a fatal condition

    char* seq1 = nullptr;                    // NUL, strand-1 letters, NUL
    char* seq2 = nullptr;                    // NUL, strand-2 letters, NUL
    TGrSink sink;                            // the sink, holding the start vertex
    const NearestNeighbour::TNemtor& model;  // borrowed
    std::vector<TStem*> stems;               // owned helices, vertices of the graph
    int n1 = 0;                              // ungapped length of strand 1
    int n2 = 0;                              // ungapped length of strand 2
    int min_stem;                            // pairs that make a helix
    int aligned_length = 0;                  // columns of the realigned alignment
    bool path_found = false;                 // the search left a complete best path

  private:
    bool pairs(int i, int j) const;  // is_pair on the ungapped strands
    char letter1(int i) const { return seq1[i + 1]; }
    char letter2(int j) const { return seq2[j + 1]; }
    NearestNeighbour::TStrands strands() const { return {seq1 + 1, seq2 + 1}; }
    void scan(const char* strand1, const char* strand2, int column_count,
              std::vector<TReAlReg>& regions);  // helices and regions of the given alignment
    void close_helix(TPair run_start, int run, bool& irregular,
                     std::vector<TReAlReg>& regions);  // appends a helix of the given alignment
    void search_region(const TReAlReg& r);             // new helices of one region
    void sort_stems();                                 // by first pair, then length, stably
    void add_trimmed_copies();                         // shortened copies of overlapping helices
    void extend_to_right(TStem* h) const;  // grows a helix along its diagonal to the 3' end
    void extend_to_left(TStem* h) const;   // grows a helix along its diagonal to the 5' end
    bool read_path();                      // checks the best path and computes its length
    void build(const char* strand1, const char* strand2,
               int column_count);  // the constructor's work
    void release();                // frees the helices and the strand copies
};

}  // namespace ReAlignment
