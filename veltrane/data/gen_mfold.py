#!/usr/bin/env python3
"""Writes the energy data directory "mfold" of the veltrane library.

The library loads every nearest-neighbour parameter of its DNA duplex model from
mfold-format text files (".dgd": free energies dG37 in kcal/mol at 37 C, ".dhd":
enthalpies in kcal/mol, all for 1 M NaCl) and two inosine parameter files.  This
script builds all of them from the published tables kept in nn-params/ beside
it (each table names its paper in its "#" lines) and writes them to mfold/.

    python3 gen_mfold.py                 # (re)write mfold/
    python3 gen_mfold.py --check         # regenerate into a temporary directory
                                         # and compare with mfold/ byte for byte

Only the Python 3 standard library is used.  All arithmetic is done in integer
hundredths of a kcal/mol, so sums are exact and every value is written with two
decimals ("0.05", "-0.50": never ".5", never a "+").

Conventions (those of the library's loader and lookups)
--------------------------------------------------------
Bases A C G T are coded 0..3.  A pair is written X.Y with X on the top (5'->3')
strand and Y its partner; pair indices are AT 0, CG 1, GC 2, TA 3, GT 4, TG 5.
A step "5'-XY-3'/3'-ZW-5'" is the pair X.Z followed by the pair (or mismatch)
Y.W.  Every step can also be read from the other strand (5'-WZ-3'/3'-YX-5'):
the loader stores both readings in one cell, so both copies written below must
be equal, and they are, because each file cell is computed by one
strand-symmetric function of the motif it stands for.

File -> source -> how derived
-----------------------------
stack.dgd/.dhd
    36 pair steps over AT CG GC TA GT TG.
    Watson-Crick/Watson-Crick: SantaLucia (1998) unified set, dH as published
    and dG37 = dH - 310.15 dS / 1000 from the published dH and dS, as for
    every other table here (the printed dG37 differ from their own dH and dS
    by up to 0.02 kcal/mol per stack; mixing them shifted every Tm by a few
    tenths of a degree).  Watson-Crick next to G.T or T.G: the G.T rows of
    internal_single_mismatch.tsv (Allawi & SantaLucia 1997).  G.T/T.G next to
    G.T/T.G: tandem_mismatch_GT.tsv (Allawi & SantaLucia 1997); TT/GG is GG/TT
    read from the other strand.  Cells whose block or cell is not a pair: ".".
tstacki.dgd/.dhd
    Terminal mismatches next to a closing pair, from terminal_mismatch.tsv
    (SantaLucia & Peyret 2001).  Blocks of a Watson-Crick pair hold its 12
    mismatches (G.T and T.G included); a Watson-Crick cell there is ".".  Blocks
    of a mismatch hold, in their pair cells, the same terminal mismatches read
    from the other strand (equal values).  Mismatches next to a G.T or T.G
    closing pair are not published: they take the values of A.T or T.A (see
    "G.T closing pairs" below).  Cells that are not read are ".".
dangle.dgd/.dhd
    Bommarito, Peyret & SantaLucia (2000): the four upper block rows hold 3'
    dangling ends (5'-XN-3'/3'-Z-5'), the four lower ones 5' dangling ends on
    the bottom strand (5'-X-3'/3'-ZN-5', i.e. 5'-NZ-3'/3'-X-5').  G.T and T.G
    ends take the A.T and T.A values.  Non-pair blocks are ".".
sint2.dgd/.dhd (1x1 internal loops, pairs P1, P2 around the mismatch M)
    Sum of the two single-mismatch nearest neighbours of
    internal_single_mismatch.tsv: NN(P1 then M) + NN(M then P2), where
    NN(M then P2) is the entry for reverse(P2) then M read from the other
    strand (the table's mirror rule).  This is exactly how the 1998-2004
    single-mismatch model scores the two steps around a mismatch.  The lookup
    reads block row = P1, block column = P2 (pair order AT CG GC TA GT TG),
    cell = the mismatch (top base row, partner base column); Watson-Crick cells
    are ".".  G.T/T.G closing pairs: A.T/T.A values.
sint4.dgd/.dhd (2x2 internal loops, P1, M1, M2, P2)
    No table of tandem mismatches is published except tandem G.T.  When both
    M1 and M2 are G.T or T.G wobbles the "loop" is three stacks:
    NN(P1 then M1) + tandem(M1 then M2) + NN(M2 then P2), from
    internal_single_mismatch.tsv and tandem_mismatch_GT.tsv.  Every other 2x2
    loop is loop initiation plus its two terminal mismatches:
    internal(4) + TM(P1, M1) + TM(M2 then P2), TM from tstacki (the second one
    read from the other strand), dH = the terminal-mismatch enthalpies (the
    loop initiation has dH 0).  This is the same estimate the model makes for
    a generic internal loop, so the table and the fallback agree.  Rows and
    columns whose mismatch is a Watson-Crick pair hold the placeholder 0.00:
    the reader reads and ignores them, and a "." would not hold a column here.
    The 36th block (TG, TG) is written for completeness; the loader reads it
    from the (GT, GT) block.
asint1x2.dgd/.dhd (1x2 internal loops: one base X on the top strand, two
    bases on the bottom strand)
    internal(3) + asymmetry(|1 - 2| = 1) + TM(P1, X.Y1) + TM(X.Y2 then P2),
    Y1 the bottom base next to P1, Y2 the one next to P2; a side whose X would
    pair with the facing base gets no terminal-mismatch term.  Same estimate
    as the model's generic loop.  The loader's key is (J div 4, C, K,
    4 L + J mod 4) for block row J, block column C, row K, column L: block
    rows are P1 x Y2 (4 rows per pair), block columns P2, rows X, columns Y1.
    Y1 and Y2 enter the key as the complementary letters (the aligned-duplex
    convention writes the bottom strand as the complement of the partner), so
    the columns A C G T stand for bottom bases T G C A.  All 24 x 6 x 4 x 4 =
    2304 keys are distinct, so every cell is written once.
loop.dgd
    Sizes 1..30: size, internal loop, bulge, hairpin (the folding of a single
    strand reads the hairpin column) from SantaLucia & Hicks (2004) Table 4, except the 1-nt
    bulge (see "Single-nucleotide bulge" below).  Sizes the table
    skips are interpolated linearly in ln(n) between the listed neighbours
    (loop entropy grows with ln n).  The 2-nt internal loop (1x1), which the
    table leaves to the mismatch stacks, is extrapolated with the source's own
    rule dG(n) = dG(3) + 2.44 R T ln(n/3) (2.59).  Undefined cells are ".".
miscloop.dgd/.dhd
    Initiation and terminal A-T penalty from the 1998 per-end initiation
    (the set to ship): initiation = 2 x (G.C end): dH 0.2, dS -5.6, so
    dG37 = 0.2 + 310.15 x 5.6 / 1000 = 1.94; penalty = (A.T end) - (G.C
    end): dH 2.2, dS 6.9, dG37 = 2.2 - 310.15 x 6.9 / 1000 = 0.06.  The
    printed values (1.96 / 0.05) equal SantaLucia & Hicks (2004) Table 1
    (checked here); like the stacks, the free energies written are derived
    from dH and dS.  Asymmetry: 0.3 kcal/mol per nucleotide of |n1 - n2|
    (constants.tsv, SantaLucia & Hicks 2004), written as f(m) = 3 3 3 3 since
    the loader divides the four integers by ten.  No cap is published: the
    maximum correction is 30 x 0.3 = 9.00, which never binds for loops of the
    tabulated sizes.  Multibranch loops (single-strand folding): a + b x
    (unpaired bases) + c x (branches) with a = 3.4, b = 0, c = 0.4 kcal/mol,
    dH 0.  No DNA values have been measured: these are an assumption of this
    model (MULTIBRANCH below), written beside the label so that it can be
    traced and changed in one place.
stack_innosine.prm
    Watkins & SantaLucia (2005): the 36 steps of a Watson-Crick pair followed
    by a pair holding inosine, one line "XY/ZW dG37 dH" each (X.Z the
    Watson-Crick pair, Y.W the inosine pair).  The loader takes the row from
    X (= the Watson-Crick pair index) and the column from Y and W: Y in ACGT
    opposite I gives column code(Y) (0..3), Y = I gives 4 + code(W) (4..7 for
    I opposite A C G T, 8 for I.I).  Steps with inosine first are the same
    entries read from the other strand, which the lookup does itself.
tandem_innosine.prm
    Steps where both pairs hold inosine.  First section, lines "II/xy"
    (5'-II-3'/3'-xy-5', index 4 x + y): none is published, written as 0.00,
    which the model treats as "no entry" and approximates with guanine.
    Second section, after "#Tandem self-complementary pairs": the
    self-complementary tandems XI/IX (index code(X)) and IX/XI (index
    4 + code(X)) of the paper, and II/II (index 8, not published, 0.00).

Single-nucleotide bulge
-----------------------
The loop file holds free energies only, so a bulge is a pure entropy term in
this model (dH 0): the 1-nt bulge adds loop(1) plus the Watson-Crick stack of
the two pairs flanking it.  The 2004 review's 4.0 kcal/mol for size 1 rests
on few measurements.  Tanaka F, Kameda A, Yamamoto M & Ohuchi A (2004)
Biochemistry 43:7143-7150 measured all 64 single-bulge contexts
(single_bulge_tanaka2004.tsv: dH, dS of the triplet motif X[B]Z over X'Z',
the stack across included).  For each context the bulge's own share is
    dH_b = dH_motif - dH_stack(XZ/X'Z'),  dS_b = dS_motif - dS_stack(XZ/X'Z')
with the 1998 unified stack across it.  As an entropy term at the
temperature where such duplexes melt, T_b = 333.15 K (60 C, the middle of
the 55-65 C range of the measured duplexes), the share has the same free
energy as dH_b - T_b dS_b, i.e. the entropy dS_eq = dS_b - dH_b / T_b and
the dG37 written for the loop is -310.15 dS_eq / 1000 =
310.15 (dH_b / T_b - dS_b / 1000).  The size-1 value is the mean of that
over the 64 contexts: 2.17 kcal/mol (median 2.22; the mean is 2.27 at 55 C
and 2.08 at 65 C).  Sizes 2..30 stay those of the 2004 review.

G.T closing pairs
-----------------
Terminal mismatches, 1x1/2x2/1x2 loops and dangling ends are published for
Watson-Crick closing pairs only.  Where a G.T or T.G pair closes such a motif,
it is scored as A.T or T.A (G replaced by A: both are two-hydrogen-bond pairs,
and the 2004 review gives A.T and G.T closures the same loop penalty).  The
substitution keeps strand symmetry (G.T -> A.T and T.G -> T.A are each other's
reverse), so the loader's symmetry checks hold.  Left unset, those cells would
read 10000 kcal/mol.

Doubts in the sources and what was done
---------------------------------------
* terminal_mismatch.tsv GG/CG (G.C then G.G): dH -0.70 with dS -19.2 gives
  dG37 +5.25, an outlier among terminal mismatches (median -0.61).  Its dS is
  in line with its neighbours; the dH is read as a decimal-shift misprint of
  -7.00, giving dG37 = -7.00 + 310.15 x 19.2 / 1000 = -1.05, in line with the
  other G.C-closed purine mismatches (GA/CA -1.02, GG/CA -1.06).
* terminal_mismatch.tsv AC/TC (A.T then C.C) differs between sources; the
  entry here is self-consistent (dH -0.10, dS 0.5, dG37 -0.26) and within the
  range of the other C.C rows, so it is kept as published.
* inosine GI/IG (tandem G.I then I.G, one source only): dG37 +8.14 is far out
  of range; it is left out (0.00 = no entry).  AI/TT is found in both sources
  and its dG37 0.71 is ordinary: kept.
"""

import argparse
import filecmp
import math
import os
import shutil
import sys
import tempfile
from decimal import ROUND_HALF_UP, Decimal

HERE = os.path.dirname(os.path.abspath(__file__))

BASES = "ACGT"
PAIRS = [(0, 3), (1, 2), (2, 1), (3, 0), (2, 3), (3, 2)]  # (top base, partner base)
REVERSE_PAIR = [3, 2, 1, 0, 5, 4]
MISMATCH = [0, 1, 2, 12, 3, 4, 12, 5, 6, 12, 7, 8, 12, 9, 10, 11]  # by top * 4 + partner
SWAP_MISMATCH = [0, 3, 6, 1, 4, 9, 2, 7, 10, 5, 8, 11]
WC = (0, 1, 2, 3)
WOBBLE_MISMATCH = {8: 4, 10: 5}  # mismatch index of G.T / T.G -> its pair index
CLOSING = [0, 1, 2, 3, 0, 3]  # G.T scored as A.T, T.G as T.A (see docstring)

T37 = Decimal("310.15")  # kelvin
BULGE_MELT_T = Decimal("333.15")  # kelvin (60 C): where single-bulge duplexes melt, for the 1-nt bulge
OTHER_WRITERS = ("fold_fitted.tsv",)  # files of the folder that another tool writes
STACK_MARK = "3' <-- 5'"
SINT4_MARK = "3' <------ 5'"
GENERATED = "Written by veltrane/data/gen_mfold.py from veltrane/data/nn-params; edit those, not this file."


def pair_index(top, partner):
    """Pair index of two actual bases, or None."""
    try:
        return PAIRS.index((top, partner))
    except ValueError:
        return None


def mismatch_index(top, partner):
    return MISMATCH[top * 4 + partner]


def cents(text):
    """Decimal text in kcal/mol -> integer hundredths."""
    v = Decimal(text) * 100
    if v != v.to_integral_value():
        raise ValueError("more than two decimals: " + text)
    return int(v)


def round_cents(value):
    """A Decimal or float in kcal/mol -> hundredths, halves away from zero."""
    return int((Decimal(str(value)) * 100).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def fmt(c):
    """Hundredths -> "-1.05", "0.05", "12.30"."""
    sign = "-" if c < 0 else ""
    return "%s%d.%02d" % (sign, abs(c) // 100, abs(c) % 100)


class E:
    """A free energy and an enthalpy in hundredths of a kcal/mol."""

    def __init__(self, dg, dh):
        self.dg, self.dh = dg, dh

    def __add__(self, o):
        return E(self.dg + o.dg, self.dh + o.dh)

    def __eq__(self, o):
        return (self.dg, self.dh) == (o.dg, o.dh)

    def get(self, which):
        return self.dg if which == "dg" else self.dh


ZERO = E(0, 0)


def read_tsv(path):
    """Rows of a tab-separated table with "#" comment lines and a header line."""
    header, rows = None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
            else:
                rows.append(dict(zip(header, fields)))
    return rows


def step_pairs(stack):
    """"XY/ZW" -> (X, Y, Z, W) base codes (I coded 4)."""
    assert len(stack) == 5 and stack[2] == "/", stack
    return tuple("ACGTI".index(ch) for ch in (stack[0], stack[1], stack[3], stack[4]))


class Params:
    """The published tables, indexed the way the energy files need them."""

    def __init__(self, folder):
        p = lambda name: os.path.join(folder, name)
        consts = {r["name"]: Decimal(r["value"]) for r in read_tsv(p("constants.tsv"))}
        assert consts["T37_K"] == T37
        self.r_kcal = consts["R_cal_per_mol_K"] / 1000
        self.loop_coeff = consts["loop_extrapolation_coeff"]
        self.asym = cents(consts["internal_loop_asymmetry_kcal_per_mol_per_nt"])

        # Watson-Crick stacks, 1998 unified set: dG37 = dH - 310.15 dS / 1000 (the table's
        # "derived" column, checked), dH and dS kept for the bulge derivation.
        self.wc = {}
        self.wc_dh_ds = {}
        for r in read_tsv(p("wc_stacks_santalucia1998.tsv")):
            x, y, z, w = step_pairs(r["stack"])
            dh, ds = Decimal(r["dH_kcal_per_mol"]), Decimal(r["dS_cal_per_mol_K"])
            dg = round_cents(dh - T37 * ds / 1000)
            assert dg == cents(r["dG37_derived_kcal_per_mol"]), r["stack"]
            self._put(self.wc, (pair_index(x, z), pair_index(y, w)), E(dg, cents(r["dH_kcal_per_mol"])))
            self.wc_dh_ds[r["stack"]] = (dh, ds)
        for (p1, p2), v in list(self.wc.items()):
            self._put(self.wc, (REVERSE_PAIR[p2], REVERSE_PAIR[p1]), v)
        assert len(self.wc) == 16

        # Watson-Crick pair then single internal mismatch.
        self.mm = {}
        for r in read_tsv(p("internal_single_mismatch.tsv")):
            x, y, z, w = step_pairs(r["stack"])
            key = (pair_index(x, z), mismatch_index(y, w))
            assert key[0] in WC and key[1] != 12
            self._put(self.mm, key, E(cents(r["dG37_derived_kcal_per_mol"]), cents(r["dH_kcal_per_mol"])))
        assert len(self.mm) == 48

        # G.T or T.G then G.T or T.G.
        self.tandem_gt = {}
        for r in read_tsv(p("tandem_mismatch_GT.tsv")):
            x, y, z, w = step_pairs(r["stack"])
            v = E(cents(r["dG37_derived_kcal_per_mol"]), cents(r["dH_kcal_per_mol"]))
            p1, p2 = pair_index(x, z), pair_index(y, w)
            self._put(self.tandem_gt, (p1, p2), v)
            self._put(self.tandem_gt, (REVERSE_PAIR[p2], REVERSE_PAIR[p1]), v)
        assert len(self.tandem_gt) == 4

        # Watson-Crick pair then terminal mismatch.
        self.tm = {}
        for r in read_tsv(p("terminal_mismatch.tsv")):
            x, y, z, w = step_pairs(r["stack"])
            key = (pair_index(x, z), mismatch_index(y, w))
            assert key[0] in WC and key[1] != 12
            dh = Decimal(r["dH_kcal_per_mol"])
            dg = Decimal(r["dG37_derived_kcal_per_mol"])
            if r["stack"] == "GG/CG":
                # Outlier (dG37 +5.25): dH read as a decimal-shift misprint of -7.00.
                assert dh == Decimal("-0.70") and dg == Decimal("5.25")
                dh = Decimal("-7.00")
                dg = dh - T37 * Decimal(r["dS_cal_per_mol_K"]) / 1000
            self._put(self.tm, key, E(round_cents(dg), cents(str(dh))))
        assert len(self.tm) == 48

        # Dangling ends: (closing pair index, dangling base) -> value.
        self.d3, self.d5 = {}, {}
        for r in read_tsv(p("dangling_ends_bommarito2000.tsv")):
            cp = r["closing_pair"].replace("\u00b7", "")
            key = (pair_index(BASES.index(cp[0]), BASES.index(cp[1])), BASES.index(r["dangling_base"]))
            table = self.d3 if r["dangle"] == "3prime" else self.d5
            self._put(table, key, E(cents(r["dG37_derived_kcal_per_mol"]), cents(r["dH_kcal_per_mol"])))
        assert len(self.d3) == 16 and len(self.d5) == 16

        # Inosine steps, as (stack text, value).
        self.inosine = [(r["stack"], E(cents(r["dG37_derived_kcal_per_mol"]), cents(r["dH_kcal_per_mol"])))
                        for r in read_tsv(p("inosine_nn_watkins_santalucia2005.tsv"))]

        # Loop initiation by size: interior, bulge, hairpin (None where undefined).
        listed = {}
        for r in read_tsv(p("loops_santalucia_hicks2004.tsv")):
            listed[int(r["loop_size_nt"])] = [None if r[k] == "NA" else Decimal(r[k]) for k in
                                              ("internal_dG37_kcal_per_mol", "bulge_dG37_kcal_per_mol",
                                               "hairpin_dG37_kcal_per_mol")]
        self.loops = {n: [self._loop_value(listed, n, k) for k in range(3)] for n in range(1, 31)}
        # 1-nt bulge: derived from the 64 measured single-bulge contexts (see the docstring).
        self.review_bulge1 = self.loops[1][1]
        self.bulge1_shares = self._single_bulge_shares(read_tsv(p("single_bulge_tanaka2004.tsv")))
        self.loops[1][1] = round_cents(sum(self.bulge1_shares) / len(self.bulge1_shares))
        # 1x1 internal loop (2 nt): the source's ln rule extrapolated down from 3 nt.
        rt = self.loop_coeff * self.r_kcal * T37
        self.loops[2][0] = round_cents(float(listed[3][0]) + float(rt) * math.log(2 / 3))

        # Initiation and terminal A-T penalty from the 1998 per-end terms, dG37 = dH - 310.15 dS / 1000
        # of the combined dH and dS (combined first, rounded once).
        ends = {r["term"]: r for r in read_tsv(p("initiation_santalucia1998.tsv"))}
        gc, at = ends["init_per_terminal_GC_pair"], ends["init_per_terminal_AT_pair"]
        h = {k: Decimal(v["dH_kcal_per_mol"]) for k, v in (("gc", gc), ("at", at))}
        s_ = {k: Decimal(v["dS_cal_per_mol_K"]) for k, v in (("gc", gc), ("at", at))}
        self.initiation = E(round_cents(2 * h["gc"] - T37 * 2 * s_["gc"] / 1000), cents(str(2 * h["gc"])))
        self.terminal_at = E(round_cents(h["at"] - h["gc"] - T37 * (s_["at"] - s_["gc"]) / 1000),
                             cents(str(h["at"] - h["gc"])))
        # The printed 1998 values map onto the 2004 review's once-per-duplex terms exactly.
        review = {r["term"]: r for r in read_tsv(p("initiation_santalucia_hicks2004.tsv"))}
        once, pen = review["initiation_once_per_duplex"], review["terminal_AT_penalty_per_AT_end"]
        printed = lambda r: cents(r["dG37_published_kcal_per_mol"])
        assert 2 * printed(gc) == printed(once) and printed(at) - printed(gc) == printed(pen)
        assert self.initiation.dh == cents(once["dH_kcal_per_mol"])
        assert self.terminal_at.dh == cents(pen["dH_kcal_per_mol"])

        self.max_correction = self.asym * 30

    @staticmethod
    def _put(table, key, value):
        assert None not in key, key
        if key in table:
            assert table[key] == value, key
        table[key] = value

    def _single_bulge_shares(self, rows):
        """Per context: the bulge's share of the measured motif as a loop dG37 (kcal/mol), that is
        310.15 (dH_b / T_b - dS_b / 1000) with dH_b, dS_b the motif minus the 1998 stack across it."""
        complement = {"A": "T", "C": "G", "G": "C", "T": "A"}
        shares = []
        for r in rows:
            triplet, partner = r["triplet_5to3"], r["partner_3to5"]
            assert partner == complement[triplet[0]] + complement[triplet[2]], triplet
            step = triplet[0] + triplet[2] + "/" + partner
            if step not in self.wc_dh_ds:  # the same step read from the other strand
                step = partner[::-1] + "/" + step[1::-1]
            dh_st, ds_st = self.wc_dh_ds[step]
            dh_b = Decimal(r["dH_kcal_per_mol"]) - dh_st
            ds_b = Decimal(r["dS_cal_per_mol_K"]) - ds_st
            shares.append(T37 * (dh_b / BULGE_MELT_T - ds_b / 1000))
        assert len(shares) == 64 and len({r["triplet_5to3"] for r in rows}) == 64
        return shares

    @staticmethod
    def _loop_value(listed, n, k):
        """Hundredths for size n, column k; unlisted sizes interpolated linearly in ln(n)."""
        if n in listed:
            v = listed[n][k]
            return None if v is None else cents(str(v))
        lo = max(m for m in listed if m < n and listed[m][k] is not None)
        hi = min(m for m in listed if m > n and listed[m][k] is not None)
        a, b = float(listed[lo][k]), float(listed[hi][k])
        return round_cents(round(a + (b - a) * math.log(n / lo) / math.log(hi / lo), 6))

    # ---- motif energies, all strand-symmetric -------------------------------------------

    def stack(self, p1, p2):
        """Pair p1 then pair p2 (pair indices 0..5)."""
        if p1 in WC and p2 in WC:
            return self.wc[(p1, p2)]
        if p1 in WC:
            return self.mm[(p1, mismatch_index(*PAIRS[p2]))]
        if p2 in WC:
            return self.mm[(REVERSE_PAIR[p2], SWAP_MISMATCH[mismatch_index(*PAIRS[p1])])]
        return self.tandem_gt[(p1, p2)]

    def nn_pair_mismatch(self, p, m):
        """Single internal mismatch m after the pair p."""
        return self.mm[(CLOSING[p], m)]

    def nn_mismatch_pair(self, m, p):
        """Single internal mismatch m before the pair p: read from the other strand."""
        return self.mm[(REVERSE_PAIR[CLOSING[p]], SWAP_MISMATCH[m])]

    def term_pair_mismatch(self, p, m):
        """Terminal mismatch m on the 3' side of the pair p (a tstacki cell)."""
        return self.tm[(CLOSING[p], m)]

    def term_mismatch_pair(self, m, p):
        """Terminal mismatch m on the 5' side of the pair p."""
        return self.tm[(REVERSE_PAIR[CLOSING[p]], SWAP_MISMATCH[m])]

    def sint2(self, p1, m, p2):
        return self.nn_pair_mismatch(p1, m) + self.nn_mismatch_pair(m, p2)

    def sint4(self, p1, m1, m2, p2):
        if m1 in WOBBLE_MISMATCH and m2 in WOBBLE_MISMATCH:
            q1, q2 = WOBBLE_MISMATCH[m1], WOBBLE_MISMATCH[m2]
            return self.stack(CLOSING[p1], q1) + self.stack(q1, q2) + self.stack(q2, CLOSING[p2])
        return E(self.loops[4][0], 0) + self.term_pair_mismatch(p1, m1) + self.term_mismatch_pair(m2, p2)

    def asint12(self, p1, p2, x, y1, y2):
        """One top base x; bottom bases y1 (next to p1) and y2 (next to p2), actual bases."""
        e = E(self.loops[3][0] + min(self.max_correction, self.asym), 0)
        m1, m2 = mismatch_index(x, y1), mismatch_index(x, y2)
        if m1 != 12:
            e = e + self.term_pair_mismatch(p1, m1)
        if m2 != 12:
            e = e + self.term_mismatch_pair(m2, p2)
        return e


# ---- file layout ----------------------------------------------------------------------
#
# Every file is described by one record below (BlockTable, Labelled or Lines) and written by
# render().  To add a file, append a record to FILES: a BlockTable for an mfold block table
# (one file per quantity), a Labelled for a "-->label" file, a Lines for any other text.

CELL = 7  # characters per cell, right-aligned, so a space always separates two cells
BLOCK_GAP = "   "

QUANTITY = {"dg": "free energies dG37", "dh": "enthalpies dH"}  # what a .dgd / .dhd file holds


def cell(v):
    s = "." if v is None else fmt(v)
    assert len(s) < CELL, s
    return s.rjust(CELL)


def step_legend(top, bottom, labels="ACGT", title="Y"):
    """Legend above a block: column title and labels, then the step drawn 5' to 3'."""
    width = len(labels) * CELL
    return [title.center(width), "-" * width, "".join(b.rjust(CELL) for b in labels), "-" * width,
            "5' --> 3'", "   " + top, "   " + bottom]


class BlockTable:
    """An mfold block table, written once per quantity as <stem>.dgd and <stem>.dhd.

    head    header lines; "{name}" and "{qty}" are filled in; a pair (dG text, dH text) is a
            line that differs by quantity, None in it leaving the line out
    skip    (dG, dH) header lines the loader skips: the header is padded with empty lines to
            them; None: the loader looks for the first marker and the header is not padded
    grid    (block rows, block columns, rows per block, cells per row)
    value   value(prm, j, c, k, l) -> E, or None for "."; j block row, c block column,
            k row, l cell
    legend  legend(j, c) -> the lines above block (j, c), the marker line excluded
    mark    the marker line that ends each legend
    """

    def __init__(self, stem, head, skip, grid, value, legend, mark=STACK_MARK):
        self.stem, self.head, self.skip, self.grid = stem, head, skip, grid
        self.value, self.legend, self.mark = value, legend, mark

    def names(self):
        return [(file_name(self.stem, which), which) for which in ("dg", "dh")]

    def header_lines(self, which):
        if self.skip is None:
            return 0
        return self.skip[0 if which == "dg" else 1]

    def lines(self, prm, name, which):
        head = []
        for line in self.head:
            if isinstance(line, tuple):
                line = line[0 if which == "dg" else 1]
            if line is not None:
                head.append(line.format(name=name, qty=QUANTITY[which]))
        if self.skip is not None:
            head = header(head, self.header_lines(which))
        block_rows, block_cols, rows, cells = self.grid
        width = cells * CELL
        body = []
        for j in range(block_rows):
            body.append("")
            legends = [self.legend(j, c) + [self.mark] for c in range(block_cols)]
            body += [BLOCK_GAP.join(col[i].ljust(width) for col in legends).rstrip()
                     for i in range(len(legends[0]))]
            for k in range(rows):
                body.append(BLOCK_GAP.join(
                    "".join(cell(self.quantity(prm, which, j, c, k, l)) for l in range(cells))
                    for c in range(block_cols)))
        return head + body

    def quantity(self, prm, which, j, c, k, l):
        v = self.value(prm, j, c, k, l)
        return None if v is None else v.get(which)

    def check(self, name, which, lines):
        skip = self.header_lines(which)
        for line in lines[:skip]:
            assert STACK_MARK not in line and SINT4_MARK not in line, name
        assert sum(self.mark in line for line in lines) == self.grid[0], name


class Labelled:
    """A file of labelled values: each entry "-->label", then its note and value (or value, note).

    entries  (label, value(prm) -> text, note, note first?)
    """

    def __init__(self, name, head, entries):
        self.name, self.head, self.entries = name, head, entries

    def names(self):
        return [(self.name, None)]

    def lines(self, prm, name, which):
        lines = list(self.head)
        for label, value, note, note_first in self.entries:
            lines += ["", "-->" + label] + ([note, value(prm)] if note_first else [value(prm), note])
        return lines

    def check(self, name, which, lines):
        own = {e[0] for e in self.entries}
        for label in LABELS:  # the loader finds a value by its label: one line each, no stray ones
            assert sum(label in line for line in lines) == (1 if label in own else 0), (name, label)


class Lines:
    """Any other text file: lines(prm) gives all of it; skip header lines hold no block marker."""

    def __init__(self, name, lines, skip=0):
        self.name, self.make, self.skip = name, lines, skip

    def names(self):
        return [(self.name, None)]

    def lines(self, prm, name, which):
        return self.make(prm)

    def check(self, name, which, lines):
        for line in lines[:self.skip]:
            assert STACK_MARK not in line and SINT4_MARK not in line, name


def file_name(stem, which):
    """("stack", "dg") -> "stack.dgd"."""
    return "%s.%sd" % (stem, which)


def header(lines, count):
    """Exactly count header lines (the number the reader skips)."""
    assert len(lines) <= count, (len(lines), count, lines[0])
    return lines + [""] * (count - len(lines))


# ---- cell values of the block tables --------------------------------------------------

def stack_value(prm, j, c, k, l):
    p1, p2 = pair_index(j, c), pair_index(k, l)
    if p1 is None or p2 is None:
        return None
    return prm.stack(p1, p2)


def tstacki_value(prm, j, c, k, l):
    pb, px = pair_index(j, c), pair_index(k, l)
    if pb in WC:
        m = mismatch_index(k, l)
        return None if m == 12 else prm.term_pair_mismatch(pb, m)
    if px is None:
        return None
    return prm.term_pair_mismatch(REVERSE_PAIR[px], SWAP_MISMATCH[mismatch_index(j, c)])


def dangle_value(prm, j, c, k, l):
    p = pair_index(j % 4, c)
    if p is None:
        return None
    if j < 4:
        return prm.d3[(CLOSING[p], l)]
    return prm.d5[(REVERSE_PAIR[CLOSING[p]], l)]


def dangle_legend(j, c):
    w, z = BASES[j % 4], BASES[c]
    return step_legend(w + "X", z, title="X") if j < 4 else step_legend(w, z + "X", title="X")


def sint2_value(prm, j, c, k, l):
    m = mismatch_index(k, l)
    return None if m == 12 else prm.sint2(j, m, c)


def sint2_legend(j, c):
    a, b = PAIRS[j], PAIRS[c]
    return step_legend(BASES[a[0]] + "X" + BASES[b[0]], BASES[a[1]] + "Y" + BASES[b[1]])


def sint4_value(prm, j, c, k, l):
    # One block per block row: pairs j div 6 and j mod 6; row and cell are the mismatches.
    m1, m2 = MISMATCH[k], MISMATCH[l]
    return ZERO if m1 == 12 or m2 == 12 else prm.sint4(j // 6, m1, m2, j % 6)


def sint4_legend(j, c):
    a, b = PAIRS[j // 6], PAIRS[j % 6]
    return step_legend(BASES[a[0]] + "WX" + BASES[b[0]], BASES[a[1]] + "YZ" + BASES[b[1]],
                       [BASES[x] + BASES[y] for x in range(4) for y in range(4)], "X Z")


def asint_value(prm, j, c, k, l):
    # key (j div 4, c, k, 4 l + j mod 4): l and j mod 4 are complement letters of Y and Z.
    return prm.asint12(j // 4, c, k, 3 - l, 3 - j % 4)


def asint_legend(j, c):
    a, b, z = PAIRS[j // 4], PAIRS[c], BASES[3 - j % 4]
    return step_legend(BASES[a[0]] + "X " + BASES[b[0]], BASES[a[1]] + "Y" + z + BASES[b[1]], "TGCA")


def pair_step_legend(j, c):
    return step_legend(BASES[j] + "X", BASES[c] + "Y")


# ---- the files ------------------------------------------------------------------------

CLOSING_GT_NOTE = "G.T and T.G closing pairs (not published) take the A.T and T.A values."

STACK = BlockTable("stack", [
    "{name}: stacking {qty} (kcal/mol, 1 M NaCl) of DNA pair steps 5'-WX-3' over 3'-ZY-5'",
    GENERATED,
    "Watson-Crick steps: SantaLucia J Jr (1998) Proc Natl Acad Sci USA 95:1460-1465, Table 2",
    ("  (unified set, dG37 = dH - 310.15 dS / 1000).", "  (unified set)."),
    "Watson-Crick next to G.T or T.G: Allawi HT & SantaLucia J Jr (1997) Biochemistry 36:10581-10594",
    "  (single internal G.T mismatches).",
    "G.T or T.G next to G.T or T.G: Allawi HT & SantaLucia J Jr (1997), tandem G.T mismatches.",
    "Layout: 4 x 4 blocks; block row W = first top base, block column Z = its partner; in a block,",
    "  row X = next top base, column Y = its partner, all in the order A C G T.",
    "Each step stands twice (once read from each strand) with equal values; '.' = not a pair step.",
    ("All values for 1 M NaCl; salt and temperature corrections are the library's.", None),
], (17, 15), (4, 4, 4, 4), stack_value, pair_step_legend)

TSTACKI = BlockTable("tstacki", [
    "{name}: terminal mismatch {qty} (kcal/mol, 1 M NaCl) next to a loop's closing pair",
    GENERATED,
    "Source: SantaLucia J Jr & Peyret N (2001) patent application WO 01/94611, summarised in",
    "  SantaLucia J Jr & Hicks D (2004) Annu Rev Biophys Biomol Struct 33:415-440.",
    "Step 5'-WX-3' over 3'-ZY-5': block row W, block column Z, row X, column Y (A C G T).",
    "Blocks of a Watson-Crick pair W.Z: its terminal mismatches X.Y (G.T and T.G included).",
    "Blocks of a mismatch W.Z: the same mismatches read from the other strand in the pair cells.",
    CLOSING_GT_NOTE,
    "GG/CG: published dH -0.70 (dG37 +5.25, an outlier) taken as a misprint of -7.00: dG37 -1.05.",
    "'.' = no value (two pairs, or two mismatches).",
], (17, 15), (4, 4, 4, 4), tstacki_value, pair_step_legend)

DANGLE = BlockTable("dangle", [
    "{name}: single dangling-end {qty} (kcal/mol, 1 M NaCl)",
    GENERATED,
    "Source: Bommarito S, Peyret N & SantaLucia J Jr (2000) Nucleic Acids Res 28:1929-1934.",
    "Upper four block rows: X dangles 3' of the top base (5'-WX-3' over 3'-Z-5').",
    "Lower four block rows: X dangles 5' of the bottom base (5'-W-3' over 3'-ZX-5').",
    "G.T and T.G ends (not published) take the A.T and T.A values; '.' = W.Z is not a pair.",
], None, (8, 4, 1, 4), dangle_value, dangle_legend)

SINT2 = BlockTable("sint2", [
    "{name}: 1x1 internal loop {qty} (kcal/mol, 1 M NaCl)",
    GENERATED,
    "A 1x1 loop 5'-AXB-3' over 3'-A'YB'-5' (pairs A.A' and B.B', mismatch X.Y) is the sum of its two",
    "single-mismatch nearest neighbours: NN(A.A' then X.Y) + NN(X.Y then B.B'), the second one being",
    "the entry of B'.B then Y.X (the same step read from the other strand).",
    "Sources of the nearest neighbours:",
    "  G.T: Allawi HT & SantaLucia J Jr (1997) Biochemistry 36:10581-10594",
    "  G.A: Allawi HT & SantaLucia J Jr (1998) Biochemistry 37:2170-2179",
    "  C.T: Allawi HT & SantaLucia J Jr (1998) Nucleic Acids Res 26:2694-2701",
    "  A.C: Allawi HT & SantaLucia J Jr (1998) Biochemistry 37:9435-9444",
    "  A.A, C.C, G.G, T.T: Peyret N et al. (1999) Biochemistry 38:3468-3477",
    "Layout: block row = pair A.A', block column = pair B.B' (order AT CG GC TA GT TG);",
    "  in a block, row X, column Y (A C G T).  Each loop stands twice (once read from each strand)",
    "  with equal values.  '.' = X.Y is a Watson-Crick pair.",
    CLOSING_GT_NOTE,
], (21, 21), (6, 6, 4, 4), sint2_value, sint2_legend)

ASINT1X2 = BlockTable("asint1x2", [
    "{name}: 1x2 internal loop {qty} (kcal/mol, 1 M NaCl)",
    GENERATED,
    "Loop 5'-A X B-3' over 3'-A' Y Z B'-5': pairs A.A' and B.B', one top base X, bottom bases Y, Z.",
    "No 1x2 table is published; each loop is initiation + asymmetry + its terminal mismatches:",
    "  internal loop of 3 nt (3.20, SantaLucia J Jr & Hicks D (2004) Annu Rev Biophys Biomol Struct",
    "  33:415-440, Table 4; dH 0) + asymmetry 0.3 x |1 - 2| (same review; dH 0)",
    "  + TM(A.A' then X.Y) + TM(X.Z then B.B'), TM the terminal mismatches of tstacki",
    "  (SantaLucia J Jr & Peyret N (2001), WO 01/94611); a side where X pairs with the facing base",
    "  gets no mismatch term.",
    "Layout: block row = pair A.A' and base Z (4 block rows per pair, pairs in the order",
    "  AT CG GC TA GT TG, Z in the order T G C A), block column = pair B.B', row X (A C G T),",
    "  column Y in the order T G C A (bottom bases; the key holds their complements A C G T).",
    CLOSING_GT_NOTE,
], (21, 21), (24, 6, 4, 4), asint_value, asint_legend)

SINT4 = BlockTable("sint4", [
    "{name}: 2x2 internal loop {qty} (kcal/mol, 1 M NaCl)",
    GENERATED,
    "Loop 5'-A W X B-3' over 3'-A' Y Z B'-5': pairs A.A' and B.B', mismatches W.Y then X.Z.",
    "Only tandem G.T mismatches are published.  When W.Y and X.Z are both G.T or T.G the loop is",
    "three stacks: NN(A.A' then W.Y) + tandem(W.Y then X.Z) + NN(X.Z then B.B'), from",
    "  Allawi HT & SantaLucia J Jr (1997) Biochemistry 36:10581-10594 (G.T and tandem G.T).",
    "Every other loop is initiation + its two terminal mismatches:",
    "  internal loop of 4 nt (3.60, SantaLucia J Jr & Hicks D (2004) Annu Rev Biophys Biomol",
    "  Struct 33:415-440, Table 4; dH 0) + TM(A.A' then W.Y) + TM(X.Z then B.B'), TM the terminal",
    "  mismatches of tstacki (SantaLucia J Jr & Peyret N (2001), WO 01/94611).",
    CLOSING_GT_NOTE,
    "Layout: 36 blocks, pairs A.A' and B.B' in the order AT CG GC TA GT TG (B.B' fastest);",
    "  16 rows W.Y and 16 columns X.Z in the order AA AC AG AT CA ... TT.",
    "Rows and columns whose mismatch is a Watson-Crick pair hold the placeholder 0.00: they are",
    "  read and ignored (here every column must hold a number).  Each loop stands twice (once",
    "  read from each strand) with equal values; the last block (TG, TG) is the (GT, GT) block",
    "  read from the other strand.",
], (29, 29), (36, 1, 16, 16), sint4_value, sint4_legend, SINT4_MARK)


def loop_lines(prm):
    lines = header([
        "loop.dgd: loop initiation dG37 (kcal/mol, 1 M NaCl): SantaLucia J Jr & Hicks D (2004) Annu Rev "
        "Biophys Biomol Struct 33:415-440, Table 4. " + GENERATED,
        "Sizes not in the table: interpolated linearly in ln(size) between its neighbours; internal 2 nt: "
        "3.20 + 2.44 R T ln(2/3) (the same paper's extrapolation rule); '.' = not defined.",
        "Bulge 1 nt (review: %s): mean over the 64 contexts of Tanaka F et al. (2004) Biochemistry "
        "43:7143-7150 of 310.15 (dH_b/333.15 - dS_b/1000), motif minus the 1998 stack across it." % fmt(prm.review_bulge1),
        "SIZE   INTERNAL   BULGE   HAIRPIN",
    ], 4)
    for n in range(1, 31):
        interior, bulge, hairpin = prm.loops[n]
        assert bulge is not None and (n == 1 or interior is not None)
        lines.append("%-4d%10s%9s%10s" % (n, cell(interior).strip() if n > 1 else ".", fmt(bulge),
                                          "." if hairpin is None else fmt(hairpin)))
    return lines


# Multibranch loop a, b, c in hundredths of a kcal/mol: an assumption, no measured DNA values exist.
MULTIBRANCH = (340, 0, 40)


def asymmetry_per_nt(prm):
    """The f(m) integers: tenths of a kcal/mol per nucleotide of |n1 - n2|, for every shorter side."""
    assert prm.asym % 10 == 0
    return " ".join([str(prm.asym // 10)] * 4)


MISCLOOP_DG = Labelled("miscloop.dgd", [
    "miscloop.dgd: miscellaneous free energies dG37 (kcal/mol, 1 M NaCl) of the DNA duplex model",
    GENERATED,
    "Each value stands on the second line below its label, except the cap of the asymmetry",
    "penalty, the f(m) integers and the multibranch loop terms, which stand on the line right below",
    "theirs.",
], [
    ("terminal AT penalty", lambda prm: fmt(prm.terminal_at.dg),
     "(per A.T end) SantaLucia J Jr (1998) PNAS 95:1460-1465, Table 2: initiation at an A.T end minus"
     " initiation at a G.C end, dH 2.2, dS 6.9: 2.2 - 310.15 x 6.9 / 1000 (printed 1.03 - 0.98)", True),
    ("Intermolecular initiation free energy", lambda prm: fmt(prm.initiation.dg),
     "(once per duplex) SantaLucia J Jr (1998) PNAS 95:1460-1465, Table 2: twice the initiation at a"
     " G.C end, dH 0.2, dS -5.6: 0.2 + 310.15 x 5.6 / 1000 (printed 2 x 0.98)", True),
    ("the maximum correction", lambda prm: fmt(prm.max_correction),
     "(cap of the internal-loop asymmetry penalty; none is published, so 30 x 0.3: it never binds for"
     " loops of up to 30 nt)", False),
    ("the f(m) array (see ninio for details)", asymmetry_per_nt,
     "(asymmetry penalty per nucleotide of |n1 - n2| in tenths of a kcal/mol, the same for every"
     " shorter side: 0.3 kcal/mol, SantaLucia J Jr & Hicks D (2004) Annu Rev Biophys Biomol Struct"
     " 33:415-440)", False),
    ("multibranch loop a, b, c", lambda prm: " ".join(fmt(v) for v in MULTIBRANCH),
     "(single-strand folding: a + b x unpaired bases + c x branches, dH 0. ASSUMPTION: no measured DNA"
     " values exist; a = 3.4, b = 0, c = 0.4 are taken as this model's named assumption)", False),
])

MISCLOOP_DH = Labelled("miscloop.dhd", [
    "miscloop.dhd: miscellaneous enthalpies dH (kcal/mol, 1 M NaCl) of the DNA duplex model",
    GENERATED,
    "Each value stands on the second line below its label.",
], [
    ("terminal AT penalty", lambda prm: fmt(prm.terminal_at.dh),
     "(per A.T end) SantaLucia J Jr (1998) PNAS 95:1460-1465, Table 2: 2.3 at an A.T end minus 0.1"
     " at a G.C end (= SantaLucia & Hicks (2004) Table 1)", True),
    ("Intermolecular initiation enthalpy", lambda prm: fmt(prm.initiation.dh),
     "(once per duplex) SantaLucia J Jr (1998) PNAS 95:1460-1465, Table 2: twice 0.1 at a G.C end"
     " (= SantaLucia & Hicks (2004) Table 1)", True),
])


def stack_innosine_lines(prm):
    lines = [
        "# stack_innosine.prm: deoxyinosine nearest neighbours, dG37 then dH (kcal/mol, 1 M NaCl)",
        "# Watkins NE Jr & SantaLucia J Jr (2005) Nucleic Acids Res 33:6258-6267",
        "# " + GENERATED,
        "# Each line: a step of a Watson-Crick pair W.Z followed by a pair holding inosine X.Y,",
        "# written as the top strand WX, a slash and the bottom strand ZY (3' to 5').  Steps with",
        "# the inosine pair first are the same entries read from the other strand.  Steps where",
        "# both pairs hold inosine are in tandem_innosine.prm.",
        "# The published AI-TT step (0.71) is odd-looking but found in both peer tables: kept.",
    ]
    seen = set()
    for stack, v in prm.inosine:
        x, y, z, w = step_pairs(stack)
        if pair_index(x, z) not in WC:
            continue  # both pairs hold inosine: tandem file
        assert y == 4 or w == 4
        column = 4 + w if y == 4 else y
        assert (x, column) not in seen
        seen.add((x, column))
        lines.append("%s %7s %7s" % (stack, fmt(v.dg), fmt(v.dh)))
    assert len(seen) == 36
    return lines


def tandem_innosine_lines(prm):
    published = {s: v for s, v in prm.inosine}
    lines = [
        "# tandem_innosine.prm: tandem deoxyinosine steps (both pairs hold inosine), dG37 then dH",
        "# (kcal/mol, 1 M NaCl); Watkins NE Jr & SantaLucia J Jr (2005) Nucleic Acids Res 33:6258-6267,",
        "# entries found in one peer table only.",
        "# " + GENERATED,
        "# First section: top strand II over the bottom bases given (3' to 5').  None is published:",
        "# 0.00 means no entry, and the model then takes inosine as guanine.",
    ]
    for x in BASES:
        for y in BASES:
            lines.append("II/%s%s %7s %7s" % (x, y, fmt(0), fmt(0)))
    lines += [
        "#Tandem self-complementary pairs",
        "# Top strand XI over IX, or IX over XI, and II over II (not published: 0.00).",
        "# The G-I over I-G step is left out (0.00): its published dG37 of 8.14 is far out of range.",
    ]
    order = ["AI/IA", "CI/IC", "GI/IG", "TI/IT", "IA/AI", "IC/CI", "IG/GI", "IT/TI", "II/II"]
    for stack in order:
        v = published.get(stack, ZERO)
        if stack == "GI/IG":
            assert v.dg == 814
            v = ZERO
        lines.append("%s %7s %7s" % (stack, fmt(v.dg), fmt(v.dh)))
    tandems = [s for s, _ in prm.inosine if pair_index(*step_pairs(s)[0::2]) not in WC]
    assert sorted(tandems) == sorted(order[:8])
    return lines


FILES = [STACK, TSTACKI, DANGLE, SINT2, SINT4, ASINT1X2,
         Lines("loop.dgd", loop_lines, skip=4), MISCLOOP_DG, MISCLOOP_DH,
         Lines("stack_innosine.prm", stack_innosine_lines), Lines("tandem_innosine.prm", tandem_innosine_lines)]

# Every label of the labelled files: each file holds its own once and no other one.
LABELS = sorted({e[0] for f in FILES if isinstance(f, Labelled) for e in f.entries})


def render(prm, layout, name, which):
    """The lines of one file, checked against the loader's reading rules."""
    lines = layout.lines(prm, name, which)
    for line in lines:
        assert len(line) <= 254, (name, len(line))
        assert line.isascii(), name
    layout.check(name, which, lines)
    return lines


def generate(params_dir):
    prm = Params(params_dir)
    files = {}
    for layout in FILES:
        for name, which in layout.names():
            assert name not in files, name
            lines = render(prm, layout, name, which)
            files[name] = "".join(line.rstrip() + "\n" for line in lines)
    return files


def write(files, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, text in sorted(files.items()):
        with open(os.path.join(out_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)


def check(files, out_dir):
    """Writes into a temporary directory and compares with out_dir byte for byte."""
    tmp = tempfile.mkdtemp(prefix="mfold-check-")
    try:
        write(files, tmp)
        expected = sorted(files)
        present = sorted(os.listdir(out_dir)) if os.path.isdir(out_dir) else []
        bad = [n for n in expected if n not in present or not filecmp.cmp(os.path.join(tmp, n),
                                                                          os.path.join(out_dir, n), shallow=False)]
        # the folding's fitted terms are written by veltrane/fit/fit_hairpins.py and checked there
        extra = [n for n in present if n not in files and n not in OTHER_WRITERS]
        for n in bad:
            print("differs or missing: " + os.path.join(out_dir, n))
        for n in extra:
            print("not written by the generator: " + os.path.join(out_dir, n))
        print("%d passed, %d failed" % (len(expected) - len(bad), len(bad) + len(extra)))
        return 1 if bad or extra else 0
    finally:
        shutil.rmtree(tmp)


def main(argv):
    ap = argparse.ArgumentParser(description="Writes the mfold energy data directory.")
    ap.add_argument("--params", default=os.path.join(HERE, "nn-params"),
                    help="folder of the published tables (default: nn-params beside this script)")
    ap.add_argument("--out", default=os.path.join(HERE, "mfold"),
                    help="data directory to write or check (default: mfold beside this script)")
    ap.add_argument("--check", action="store_true",
                    help="regenerate into a temporary directory and compare with --out byte for byte")
    args = ap.parse_args(argv)
    files = generate(args.params)
    if args.check:
        return check(files, args.out)
    write(files, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
