#pragma once
// Scoring of an aligned duplex motif by motif, walking the columns from 5' to 3'.
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"

namespace NearestNeighbour {

class TThermODyn {
  public:
    // A run of columns with its gap counts (32-bit: a long loop may hold more than 255 gaps).
    struct TCounter {
        int len = -1;   // columns counted; -1 none yet, 0 empty
        int gaps1 = 0;  // gap columns on strand 1 among them
        int gaps2 = 0;  // gap columns on strand 2 among them
        void reset() {  // len -1, no gaps
            len = -1;
            gaps1 = gaps2 = 0;
        }
    };

    TCounter cur;          // columns read since the last formed pair
    TCounter open;         // pending generic loop region (one column per absorbed lone pair)
    const TNemtor& model;  // the energy model, not owned

    // A walk over the model with both counters reset.
    explicit TThermODyn(const TNemtor& model);

    // Sets the strands to walk (column 0 of n columns, NUL at [-1] and [n]) and resets the
    // counters.
    void attach(const char* s1, const char* s2, int n);
    // Resets both counters.
    void reset();
    // The strands being walked.
    const TStrands& strands() const { return s_; }

    // State of column i from is_pair and the current counter, without side effects.
    int get_curr_state(int i) const;
    // Consumes column i: returns its state, the pending loop's value and length, the motif's value
    // and length.
    int step(int i, TdGdH& loopE, int& loopLen, TdGdH& stepE, int& stepLen);
    // The 5' end of the duplex from column k (the column before the first pair, or 0).
    TdGdH score5term(int k) const;
    // The 3' end of the duplex from column k (the column after the last pair, or n - 1).
    TdGdH score3term(int k) const;

  private:
    bool pair_at(int i) const { return model.is_pair(s_, TPos{i, i}); }
    bool self() const { return s_.s1 == s_.s2; }

    TStrands s_{nullptr, nullptr};
    int n_ = 0;
};

// Free energy and enthalpy of the duplex of n aligned columns (s1 == s2: perfect-match mode);
// appends a record to messages for every motif whose value carries a warning or an error.
TdGdH score_duplex(const char* s1, const char* s2, int n, TThermODyn& thermo,
                   std::vector<TNemMessageInfo>& messages);

// True when the alignment should be realigned before scoring; count receives the number of pair
// columns unless one of the gap-shift rules fired.
bool alignment_doubtful(const char* s1, const char* s2, int n, const TNemtor& model, int& count);

}  // namespace NearestNeighbour
