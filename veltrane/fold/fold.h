#pragma once
// Minimum-free-energy secondary structure of one DNA strand: every nested structure (no
// pseudoknots) scored with the duplex model's loop rules, found by dynamic programming over
// closed subsequences (after Zuker M & Stiegler P (1981) Nucleic Acids Res 9:133-148).
#include <cstddef>
#include <string>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemtor.h"

namespace NearestNeighbour {

constexpr std::size_t kMaxFoldLength = 2000;  // longest strand folded (memory grows as n^2)
constexpr int kMaxInteriorLoop = 30;          // most unpaired letters of a bulge or internal loop

// The folded strand.
struct TFoldResult {
    TdGdH energy;           // dG37 (kcal/mol, with the salt term of its pairs) and dH; error bit
                            // with E_INPUT_NM for a strand that cannot be folded
    std::string structure;  // dot-bracket, one character per letter; all dots when unfolded
    int pairs = 0;          // base pairs of the structure (0: the strand does not fold)
};

// Folds the n letters (a c g t, either case) of a strand. pair_entropy: the salt correction of
// the entropy per base pair, kcal/(mol K) (0 at 1 mol/l Na+). A structure is returned only when
// its free energy is below 0; otherwise no pair, dG 0, dH 0. Letters other than a c g t, an empty
// strand and one longer than kMaxFoldLength give the error bit and no structure. Each pair
// takes the share tables().fold.salt_share of the salt term (1 under the published rules).
TFoldResult fold_strand(const TNemtor& model, const char* strand, std::size_t n,
                        double pair_entropy);

// Entropy of a folded structure, kcal/(mol K): (dH - dG37) / 310.15.
double fold_entropy(const TFoldResult& f);
// Melting temperature of a folded structure in C, dH / dS (independent of the strand
// concentration); NaN when the strand does not fold or the ratio is no melting temperature.
double fold_tm(const TFoldResult& f);

}  // namespace NearestNeighbour
