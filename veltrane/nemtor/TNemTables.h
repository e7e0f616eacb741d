#pragma once
// The parameter tables of the nearest-neighbour energy model, as one plain record: filled by
// the loader (or by a test), then handed to the model, which only reads it.
#include "dgdh/TdGdH.h"
#include "dgdh/units.h"
#include "nemtor/TriMatrix.h"

namespace NearestNeighbour {

// Tandem inosine entries: 0..15 addressed by two bases, 16..24 self-complementary.
struct TTandemI {
    float v[25] = {};
    // Entry for two inosine pair indices (0..8); raises TFatalError outside 0..8.
    float Index(int a, int b) const;
};

constexpr int kAsint12Size = 2304;  // 1x2 loop entries: 6 x 6 x 4 x 16

// 1x2 loop table, key k0*384 + k1*64 + k2*16 + k3.
struct TAsint12 {
    float v[kAsint12Size];
    int count = kAsint12Size;
};

// The multibranch loop terms a, b, c (kcal/mol) the folding takes from a miscloop.dgd written
// before the file carried them: the values the shipped data states as its assumption.
constexpr float kDefaultMultibranchDg[3] = {3.4f, 0.0f, 0.4f};

// Every table of the model (kcal/mol). A new record has its stacks, terminal mismatches,
// dangling ends and loop tables unset (10000) and its inosine tables and multibranch terms 0.
struct TNemTables {
    TNemTables();

    TdGdH terminal_at;             // terminal A.T penalty
    TdGdH initiation;              // intermolecular initiation
    TStackMtx stack_dg, stack_dh;  // Watson-Crick and G.T stacks by pair indices
    float istack_dg[6][9] = {}, istack_dh[6][9] = {};  // pair index x inosine pair index
    TTandemI tandem_dg, tandem_dh;                     // tandem inosine steps
    TSimMtx sim2_dg{12}, sim2_dh{12};            // 1x1 loops: 12 mismatches per closing-pair cell
    TSimMtx sim4_dg{144}, sim4_dh{144};          // 2x2 loops: 12 x 12 mismatches per cell
    TAsint12 asint12_dg, asint12_dh;             // 1x2 loops
    float tstacki_dg[6][12], tstacki_dh[6][12];  // terminal mismatches: pair x mismatch
    float dangle_dg[6][8], dangle_dh[6][8];      // dangling ends: pair x dangle column
    float bulge_dg[30], interior_dg[30];         // loop initiation by size 1..30
    float hairpin_dg[30];                        // hairpin loop initiation by size 1..30
    float multibranch_dg[3] = {};  // multibranch loop a, b (per unpaired base), c (per branch)
    float max_correction = 0;      // cap of the loop asymmetry term
    float ninio_f[4] = {};         // asymmetry penalty per unpaired-base difference
    float temperature = static_cast<float>(kTref);  // kelvin, of the tabulated free energies
};

}  // namespace NearestNeighbour
