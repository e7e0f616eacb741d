#pragma once
// The nearest-neighbour energy model: the lookups of the duplex model over its parameter
// tables, which are loaded once from an mfold-format data directory and fixed afterwards.
#include <string>

#include "dgdh/TdGdH.h"
#include "nemtor/TNemTables.h"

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

// Motif state of a loop of u1 and u2 unpaired letters (not both 0) closed by two pairs:
// ST_SINT2, ST_SINT4, ST_ASINT12, ST_BULDGE (one letter), or ST_OPEN for a loop scored by its
// size and its ends (a longer bulge, or any other internal loop).
int loop_state(int u1, int u2);

class TNemtor {
  public:
    // Loads every table from the data directory; raises TFatalError on any error (missing,
    // truncated or inconsistent file).
    explicit TNemtor(const std::string& directory);
    // A model of tables filled elsewhere (by hand, in tests and benchmarks).
    explicit TNemtor(TNemTables tables);
    TNemtor(const TNemtor&) = delete;
    TNemtor& operator=(const TNemtor&) = delete;

    const TNemTables& tables() const { return tables_; }  // the tables, read-only

    // --- lookups: plain forms take per-strand positions ---
    TdGdH terminal_at() const { return tables_.terminal_at; }  // terminal A.T penalty
    TdGdH initiation() const { return tables_.initiation; }    // intermolecular initiation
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
    TdGdH hairpin_loop(int size) const;  // hairpin loop-size term (free energy only), size >= 3
    // Terminal A.T penalty of a helix end at pair p (strand-1 letter a or t), else 0.
    TdGdH end_penalty(const TStrands& s, TPos p) const;
    // Hairpin of the letters between strand-1 positions p.i and the pair p's partner: size term,
    // terminal mismatch of p and its first loop letters (none when those two could pair) and the
    // end penalty of p. Error bit, no message, below 3 letters.
    TdGdH hairpin(const TStrands& s, TPos p, int size) const;
    // Interior loop (bulge or internal loop) between the pair a and the pair b that closes it on
    // its 3' side, b.i - a.i - 1 and b.j - a.j - 1 letters, strands without gaps. An internal
    // loop whose letters next to a or to b form a Watson-Crick pair is no loop of the model
    // (that pair forms instead): error bit, no message.
    TdGdH interior_loop(const TStrands& s, TPos a, TPos b) const;
    // Whether the letters facing pair p on its loop side (after p when `after`, else before p)
    // form a Watson-Crick pair.
    bool facing_letters_pair(const TStrands& s, TPos p, bool after) const;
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

  private:
    const TNemTables tables_;  // fixed once the model is built
};

}  // namespace NearestNeighbour
