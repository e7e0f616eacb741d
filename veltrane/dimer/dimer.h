#pragma once
// The most stable duplex of two strands of any lengths (a primer-dimer, a self-dimer, a probe on
// its target): dynamic programming over the pairs of positions of the two strands with the duplex
// model's terms (stacks, single and tandem mismatches, inosine, bulges and internal loops,
// dangling ends, the terminal A.T rule, the initiation); no structure within either strand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemMessageInfo.h"
#include "nemtor/TNemtor.h"
#include "nemtor/padded_strands.h"

namespace NearestNeighbour {

constexpr std::size_t kMaxDimerLength = 2000;  // longest strand searched (memory grows as n1*n2)
constexpr int kMaxDimerLoop = 30;              // most unpaired letters of a bulge or internal loop

// Where the pairing must lie.
enum class TDimerMode : int {
    any = 0,   // anywhere
    end1 = 1,  // the 3'-terminal letter of strand 1 is paired (an extendable strand 1)
    end2 = 2,  // the 3'-terminal letter of strand 2 is paired
};

// "any", "end1", "end2".
const char* dimer_mode_name(TDimerMode mode);
// The mode named by text (one of the names above); false for any other text.
bool parse_dimer_mode(std::string_view text, TDimerMode& mode);

// A pair of the found duplex: strand-1 index i, strand-2 index j in the aligned form (0-based).
struct TDimerPair {
    int i;
    int j;
};

// What a search gives.
struct TDimer {
    TdGdH value;         // dG and dH of the duplex (kcal/mol); error bit when none was found
    std::string reason;  // why there is no duplex (bad input or no pair at all); else empty
    std::vector<TDimerPair> pairs;  // the pairs, 5'->3' on strand 1
    std::string aligned1;           // the pairing as an aligned pair: strand 1 5'->3' with '-' ...
    std::string aligned2;      // ... over strand 2 as the complement of the partner, same direction
    int start1 = 0, end1 = 0;  // first and last paired letter of strand 1, 1-based (0: none)
    int start2 = 0, end2 = 0;  // the same on strand 2 numbered 5'->3' as given (0: none)
    std::uint32_t gc_pairs = 0;             // G.C pairs among the pairs
    std::vector<TNemMessageInfo> messages;  // of the duplex scoring of the pairing written
};

// A search workspace: the tables of one search, kept for the next (one per thread).
class TDimerSearch {
  public:
    // A search over the model (borrowed; it must outlive the search).
    explicit TDimerSearch(const TNemtor& model);

    // The most stable duplex of strand1 and strand2 (both 5'->3', letters a c g t i in either
    // case, 1 to kMaxDimerLength each) in the mode, into out. Bad input or strands that cannot
    // pair at all give the error bit (E_INPUT_NM for bad input) and a reason. Never throws but
    // std::bad_alloc.
    void search(std::string_view strand1, std::string_view strand2, TDimerMode mode, TDimer& out);

    // The minimum free energy alone (kcal/mol), +infinity when nothing pairs; for the benchmark
    // and the checks. The strands must have been checked (letters a c g t i, lower case).
    double min_dG(std::string_view strand1, std::string_view strand2, TDimerMode mode);

  private:
    // Fills the tables for the two strands (lower case, checked); returns the best end cell or -1
    // with the least dG in best.
    long fill(std::string_view strand1, std::string_view strand2, TDimerMode mode, double& best);
    // The found pairs read back from the end cell, and the pairing written out.
    void trace(long cell, TDimer& out);
    // Whether a loop of l1 and l2 letters after pair a can be written so that none of its letters
    // written over each other pairs (open: a loop of the size rule).
    bool writable(std::size_t a, int l1, int l2, bool open) const;
    // The 5' end term of the duplex beginning at pair (i, j): dangling letters (both, either or
    // none, as the letters before allow the column before the pair to be written) and the A.T
    // penalty; its dangling column in side (0 none, 1 both, 2 strand 1, 3 strand 2).
    double end5(int i, int j, int& side);
    // The same for the 3' end of a duplex ending at pair (i, j).
    double end3(int i, int j, int& side);
    // The end term of pair p1 over p2 with x over y beside it (NUL past a strand's end), before
    // it (five) or after it, remembered by the letters.
    double end_value(char x, char y, char p1, char p2, bool five, int& side);

    static constexpr int kEndKeys = 6 * 6 * 6 * 6;  // letter contexts of an end term
    const TNemtor& model_;
    std::vector<double> end_memo_;       // end terms by context, 5' ends then 3' ends
    std::vector<std::int8_t> end_side_;  // their dangling columns, -1 not yet computed
    TPaddedStrands strands_;             // strand 1 and strand 2 in the aligned form
    int n1_ = 0, n2_ = 0;                // their lengths
    // Best duplex from the 5' end to pair (i, j), kcal/mol, by what the scoring has seen so far:
    // kStart the pair begins it; kHead loops but no stack yet; kHeadOpen the same, last loop
    // still open (a loop of the size rule, scored at the next closing motif); kHelix a stack seen;
    // kHelixOpen the same, last loop open.
    enum { kStart, kHead, kHeadOpen, kHelix, kHelixOpen, kStates };
    std::vector<double> best_[kStates];
    std::vector<std::int32_t> from_[kStates];  // state << 16 | d1 << 8 | d2, -1 for none
    std::vector<std::uint8_t> pair_;           // (i, j) pairs beside its neighbours on the strands
    std::vector<std::uint8_t> gapped_;         // (i, j) pairs with a gap after it
    std::vector<std::uint16_t> free_;          // non-pairs on the diagonal from (i, j) on
    struct TRowPair {                          // a pair of a row that a loop may start from
        int j;                                 // its strand-2 index
        double head;                           // least start or head value there
        double helix;                          // helix value there
    };
    std::vector<std::vector<TRowPair>> rows_;    // per strand-1 position, by strand-2 index
    std::size_t reach_[kMaxDimerLoop + 2] = {};  // per row distance: pairs before the column
    std::vector<double> row_head_;               // per strand-1 position: least start or head value
    std::vector<double> row_helix_;              // per strand-1 position: least helix value
    std::int32_t end_from_ = -1;                 // how the best end cell was reached
    // Least dG of a loop of the size rule from pair (i - d1, j - d2) to (i, j) (+infinity for the
    // other motifs), and its least over d2 and every larger d2.
    double lower_bound_[kMaxDimerLoop + 2][kMaxDimerLoop + 3];
    double suffix_bound_[kMaxDimerLoop + 2][kMaxDimerLoop + 3];
};

// Writes the pairs as an aligned pair of the strands s1 and s2 (aligned form, n1 and n2 letters):
// the letters before the first pair and after the last over gaps but for the column next to the
// pair, in every loop the columns with a letter on both strands next to its 5' pair and the gaps
// after them.
// side5 and side3 choose the column next to the first and the last pair (1 both letters, 2 the
// strand-1 letter over a gap, 3 a gap over the strand-2 letter, 0 as it comes).
void write_pairing(const char* s1, int n1, const char* s2, int n2,
                   const std::vector<TDimerPair>& pairs, int side5, int side3, std::string& a1,
                   std::string& a2);

}  // namespace NearestNeighbour
