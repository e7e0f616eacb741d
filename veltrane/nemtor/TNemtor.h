#pragma once
// The nearest-neighbour energy model: every parameter table of the duplex model,
// loaded once from an mfold-format data directory and read-only afterwards.
#include <string>

#include "dgdh/TdGdH.h"
#include "dgdh/units.h"
#include "nemtor/TriMatrix.h"

namespace NearestNeighbour {

// Two aligned strands read by the lookups. Each pointer must allow reading one letter
// before position 0 and one after the last position (NUL bytes there).
struct TStrands {
    const char* s1;  // strand 1, lower-case letters, "-" for a gap
    const char* s2;  // strand 2: complement of the partner strand, same direction
};

// A position pair: strand-1 index i, strand-2 index j.
struct TPos {
    int i;
    int j;
};

class TNemtor {
  public:
    using TStackMtx = NearestNeighbour::TStackMtx;
    using TSimMtx = NearestNeighbour::TSimMtx;

    // Tandem inosine entries: 0..15 addressed by two bases, 16..24 self-complementary.
    struct TTandemI {
        float v[25] = {};
        // Reads column col (1..3) of the tandem inosine parameter file, every entry required;
        // raises TFatalError on errors.
        void init(const std::string& path, int col);
        // Entry for two inosine pair indices (0..8); raises TFatalError outside 0..8.
        float Index(int a, int b) const;
    };

    static constexpr int kAsint12Size = 2304;  // 6 x 6 x 4 x 16 entries
    struct TAsint12 {
        float v[kAsint12Size];
        int count = kAsint12Size;
    };

    // --- tables (kcal/mol; unset cells hold 10000) ---
    TdGdH terminal_at_;            // terminal A.T penalty
    TdGdH initiation_;             // intermolecular initiation
    TStackMtx stack_dg, stack_dh;  // Watson-Crick and G.T stacks by pair indices
    float istack_dg[6][9] = {}, istack_dh[6][9] = {};  // pair index x inosine pair index
    TTandemI tandem_dg, tandem_dh;                     // tandem inosine steps
    TSimMtx sim2_dg{12}, sim2_dh{12};            // 1x1 loops: 12 mismatches per closing-pair cell
    TSimMtx sim4_dg{144}, sim4_dh{144};          // 2x2 loops: 12 x 12 mismatches per cell
    TAsint12 asint12_dg, asint12_dh;             // 1x2 loops, key k0*384 + k1*64 + k2*16 + k3
    float tstacki_dg[6][12], tstacki_dh[6][12];  // terminal mismatches: pair x mismatch
    float dangle_dg[6][8], dangle_dh[6][8];      // dangling ends: pair x dangle column
    float bulge_dg[30], interior_dg[30];         // loop initiation by size 1..30
    float max_correction = 0;                    // cap of the loop asymmetry term
    float ninio_f[4] = {};                       // asymmetry penalty per unpaired-base difference
    float temperature = static_cast<float>(kTref);  // kelvin, of the tabulated free energies

    // An empty model: stacks and loop tables unset, inosine tables 0 (for hand-built tables).
    TNemtor();
    // Loads every table from the data directory; raises TFatalError on any error (missing,
    // truncated or inconsistent file).
    explicit TNemtor(const std::string& directory);
    TNemtor(const TNemtor&) = delete;
    TNemtor& operator=(const TNemtor&) = delete;

    // --- readers used by the loading constructor ---
    void rdmiscloop(const std::string& dgd_path, const std::string& dhd_path);
    void rdtable_mtx(const std::string& path, int kind);
    void setup_data(int kind, int J, int C, int K, int L, float value);
    void rdsim4(const std::string& path, int kind);
    void rdloop_dg(const std::string& path);
    void rdistack(const std::string& path);

    // --- lookups: plain forms take per-strand positions ---
    TdGdH terminal_at() const { return terminal_at_; }  // terminal A.T penalty
    TdGdH initiation() const { return initiation_; }    // intermolecular initiation
    bool is_pair(const TStrands& s, TPos p) const;  // whether the position counts as a formed pair
    TdGdH get_stack(const TStrands& s, TPos a, TPos b) const;  // stack of pair a followed by pair b
    TdGdH istack(const TStrands& s, TPos a, TPos b) const;     // inosine stack
    TdGdH istack_as_g(const TStrands& s, TPos a, TPos b) const;  // stack with inosine read as G
    TdGdH iloopapp_open(const TStrands& s, TPos p) const;   // terminal mismatch on a loop's 5' side
    TdGdH iloopapp_close(const TStrands& s, TPos p) const;  // terminal mismatch on a loop's 3' side
    TdGdH iloop_ends(const TStrands& s, TPos p, int u1, int u2) const;  // both terminal mismatches
    TdGdH get_sim2(const TStrands& s, TPos p) const;         // 1x1 loop closed on its 3' side by p
    TdGdH sim4(const TStrands& s, TPos p) const;             // 2x2 loop closed by p
    TdGdH asint12(const TStrands& s, TPos p, int u1) const;  // 1x2 loop, u1 letters on strand 1
    TdGdH loop(int u1, int u2) const;                        // loop-size term (free energy only)
    TdGdH dangle5(const TStrands& s, TPos p) const;  // letters before the terminal pair p dangling
    TdGdH dangle3(const TStrands& s, TPos p) const;  // letters after the terminal pair p dangling
    // Frayed duplex end: the terminal pair `end` opens and its bases dangle on `next`, the pair
    // after it (5' end) or before it (3' end): dangle - stack + terminal A.T; 1000/1000 unless
    // `next` is a Watson-Crick pair of plain bases. `next` must lie inside the strands.
    TdGdH frayed_end(const TStrands& s, TPos end, TPos next, bool five_prime) const;

    // --- gapped forms: column i of equal-length aligned strands, n loop columns before it ---
    TdGdH stack_across(const TStrands& s, int i, int n) const;  // stack of columns i-1-n and i
    TdGdH iloop_ends_gapped(const TStrands& s, int i,
                            int n) const;                  // terminal mismatches + inner stacks
    TdGdH sim2(const TStrands& s, int i, int n) const;     // gapped 1x1 loop
    TdGdH sim4(const TStrands& s, int i, int n) const;     // gapped 2x2 loop
    TdGdH asint12(const TStrands& s, int i, int n) const;  // gapped 1x2 loop
};

}  // namespace NearestNeighbour
