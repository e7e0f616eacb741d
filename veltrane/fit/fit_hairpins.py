#!/usr/bin/python3
"""Fits the folding's energy terms to measured DNA hairpins and writes the fitted set.

The free energy dG37 and the enthalpy dH of a folded strand are sums of loop terms, so each is
linear in the counts of the terms its designed structure holds.  Each is fitted by ridge least
squares on the `train` rows of the measured table: the squared misfit plus lambda times the
squared distance of every term from its published value (the prior), so that terms with few
rows stay near the published rules and well-measured terms follow the data.  The lambdas are
chosen on the `val` rows from a fixed grid; the `test` rows are only reported.

    nice python3 veltrane/fit/fit_hairpins.py --fold build/veltrane/fit/veltrane_fold_rows
                                 # fold the train rows with each candidate set, record the
                                 # structures that beat the designed ones, write both files
    nice python3 veltrane/fit/fit_hairpins.py                # fit with the recorded ones
    python3 veltrane/fit/fit_hairpins.py --check             # fit and compare with the set
    python3 veltrane/fit/fit_hairpins.py --report            # fit and print the figures

Terms of the fitted set (file fold_fitted.tsv in the data folder, read by the library on top of
the published tables, for the folding only):
  stack            Watson-Crick stacks, 5'-XY-3'/3'-ZW-5'
  hairpin_mismatch first mismatch X.Z / Y.W of a hairpin loop closed by X.Z (Y after X, W
                   before Z), every letter pair, complementary ones included (the published
                   rules give those nothing)
  hairpin_loop     hairpin initiation by loop size, dG37 and dH (the published dH is 0)
  hairpin_special  bonus of a whole triloop or tetraloop, closing pair included
  terminal_penalty penalty of an A.T pair closing a helix end
  gt_pairs         "none": G.T and T.G form no pair (the designs hold them as 1x1 loops)
  bulge_loop       bulge initiation by size, dG37 and dH
  interior_1x1     1x1 internal loop 5'-XYZ-3'/3'-ABC-5'
  interior_2x2     2x2 internal loop 5'-WXYZ-3'/3'-ABCD-5'
  salt_entropy_per_pair  the unimolecular salt term, cal/(mol K) per base pair per ln[Na+]

Only Python 3 and numpy are used; the fit is deterministic (a fixed grid, a direct solve).
"""

import argparse
import collections
import hashlib
import importlib.util
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "veltrane", "data")
DEFAULT_TABLE = os.path.join(HERE, "array_melt_training.tsv")  # a copy of the measured table
DEFAULT_OUT = os.path.join(DATA, "mfold", "fold_fitted.tsv")

spec = importlib.util.spec_from_file_location("gen_mfold", os.path.join(DATA, "gen_mfold.py"))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

BASES = "ACGT"
COMP = {"A": "T", "C": "G", "G": "C", "T": "A"}
PAIRS = gen.PAIRS  # (top, partner) base codes: AT CG GC TA GT TG
REV = gen.REVERSE_PAIR
T37 = 310.15
SALT_COEFF = 0.368  # cal/(mol K) per phosphate per ln[Na+], SantaLucia (1998), the duplex term
NA_ARRAY = 0.063  # mol/l Na+ of the measured table
# The measured shift the unimolecular term is set to: six hairpins with 7-pair stems melt on
# average 12.0 C higher at 1 M than at 63 mM Na+ (UV melts reported with the measured set).
SALT_SHIFT_7 = 12.0
LAMBDAS = (0.5, 1.0, 2.0, 4.0, 8.0, 16.0)  # ridge grid, per row-equivalent of one term
SPECIAL_SCALE = 2.0  # the special-loop bonuses are pulled toward 0 this much harder
LOOP_DH_SCALE = 1.0  # extra pull of the loop enthalpies toward the published ones (1: none)
LOOP_DH_KINDS = ("hairpin_loop", "hairpin_mismatch", "hairpin_special", "bulge_loop")
MIN_DH = 15.0
HELD = 1e6  # ridge multiplier that holds a term at its prior
ALT_MARGIN = 0.1  # kcal/mol: an alternative structure must lie this much above the measured dG37
ALT_WEIGHT = 1.0  # weight of an alternative's row beside a measured row
ALT_ROUNDS = 4  # refits that choose the alternatives in force
FOLD_ROUNDS = 4  # foldings of the train rows that look for alternatives (--fold)
DEFAULT_ALTERNATIVES = os.path.join(HERE, "alternatives.tsv")  # |dH| below this (kcal/mol): a broad melt, no enthalpy row


def pair_of(a, b):
    """Pair index of top letter a and partner letter b, or None."""
    try:
        return PAIRS.index((BASES.index(a), BASES.index(b)))
    except ValueError:
        return None


def pair_text(p):
    return BASES[PAIRS[p][0]], BASES[PAIRS[p][1]]


# ---- keys: each term in one canonical reading, as written in the file ---------------------

def stack_key(x, y, z, w):
    """5'-XY-3'/3'-ZW-5' or its reading from the other strand, whichever sorts first."""
    a, b = x + y + "/" + z + w, w + z + "/" + y + x
    return ("stack", min(a, b))


def i11_key(top, bottom):
    """5'-XYZ-3'/3'-ABC-5' (bottom written 3'->5')."""
    a, b = top + "/" + bottom, bottom[::-1] + "/" + top[::-1]
    return ("interior_1x1", min(a, b))


def i22_key(top, bottom):
    a, b = top + "/" + bottom, bottom[::-1] + "/" + top[::-1]
    return ("interior_2x2", min(a, b))


def gt_mm(top, partner):
    return gen.mismatch_index(BASES.index(top), BASES.index(partner))


# ---- the published value of every term (hundredths of kcal/mol from gen_mfold) -------------

class Prior:
    def __init__(self):
        self.p = gen.Params(os.path.join(DATA, "nn-params"))

    def value(self, key):
        """(dG37, dH) in kcal/mol of a term under the published rules."""
        kind, motif = key
        p = self.p
        c = lambda e: (e.dg / 100.0, e.dh / 100.0)
        if kind == "stack":
            return c(p.stack(pair_of(motif[0], motif[3]), pair_of(motif[1], motif[4])))
        if kind == "hairpin_mismatch":
            x, y, z, w = motif[0], motif[1], motif[3], motif[4]
            m = gt_mm(y, w)
            if m == 12:
                return (0.0, 0.0)  # complementary first letters: no term in the published rules
            return c(p.term_pair_mismatch(pair_of(x, z), m))
        if kind == "hairpin_loop":
            return (p.loops[int(motif)][2] / 100.0, 0.0)
        if kind == "bulge_loop":
            return (p.loops[int(motif)][1] / 100.0, 0.0)
        if kind == "hairpin_special":
            return (0.0, 0.0)
        if kind == "terminal_penalty":
            return c(p.terminal_at)  # G.T closing pairs: the A.T value
        if kind == "interior_1x1":
            t, b = motif.split("/")
            return c(p.sint2(pair_of(t[0], b[0]), gt_mm(t[1], b[1]), pair_of(t[2], b[2])))
        if kind == "interior_2x2":
            t, b = motif.split("/")
            return c(p.sint4(pair_of(t[0], b[0]), gt_mm(t[1], b[1]), gt_mm(t[2], b[2]),
                             pair_of(t[3], b[3])))
        raise KeyError(key)


# ---- the terms of a designed structure --------------------------------------------------

def pair_table(db):
    pt, open_ = [-1] * len(db), []
    for k, ch in enumerate(db):
        if ch == "(":
            open_.append(k)
        elif ch == ")":
            i = open_.pop()
            pt[i], pt[k] = k, i
    return pt


def end_key(a, b):
    p = pair_of(a, b)
    if p in (0, 3):
        return ("terminal_penalty", "AT")
    if p in (4, 5):
        return ("terminal_penalty", "GT")
    return None


def terms(seq, db):
    """(Counter of term keys, number of pairs), or None for a structure with a loop outside
    the fitted kinds (multibranch, internal loops other than 1x1 and 2x2, long loops)."""
    pt = pair_table(db)
    n = len(seq)
    t = collections.Counter()
    pairs = 0
    for i in range(n):
        j = pt[i]
        if j < i:
            continue
        pairs += 1
        if pair_of(seq[i], seq[j]) is None:
            return None
        # direct children of (i, j)
        kids, k = [], i + 1
        while k < j:
            if pt[k] > k:
                kids.append(k)
                k = pt[k] + 1
            else:
                k += 1
        if not kids:
            u = j - i - 1
            if u < 3 or u > 30:
                return None
            t[("hairpin_loop", str(u))] += 1
            t[("hairpin_mismatch", seq[i] + seq[i + 1] + "/" + seq[j] + seq[j - 1])] += 1
            e = end_key(seq[i], seq[j])
            if e:
                t[e] += 1
            if u in (3, 4):
                t[("hairpin_special", seq[i:j + 1])] += 1
            continue
        if len(kids) > 1:
            return None
        k = kids[0]
        l = pt[k]
        u1, u2 = k - i - 1, j - l - 1
        if u1 == 0 and u2 == 0:
            t[stack_key(seq[i], seq[k], seq[j], seq[l])] += 1
        elif u1 == 0 or u2 == 0:
            u = u1 + u2
            if u > 30:
                return None
            t[("bulge_loop", str(u))] += 1
            if u == 1:
                t[stack_key(seq[i], seq[k], seq[j], seq[l])] += 1
            else:
                for e in (end_key(seq[i], seq[j]), end_key(seq[k], seq[l])):
                    if e:
                        t[e] += 1
        elif u1 == 1 and u2 == 1:
            if gt_mm(seq[i + 1], seq[j - 1]) == 12:
                return None
            t[i11_key(seq[i:k + 1], seq[j] + seq[j - 1] + seq[l])] += 1
        elif u1 == 2 and u2 == 2:
            if gt_mm(seq[i + 1], seq[j - 1]) == 12 or gt_mm(seq[k - 1], seq[l + 1]) == 12:
                return None
            t[i22_key(seq[i:k + 1], seq[j] + seq[j - 1] + seq[j - 2] + seq[l])] += 1
        else:
            return None
    # the exterior loop: an end penalty for each helix
    i = 0
    while i < n:
        if pt[i] > i:
            e = end_key(seq[i], seq[pt[i]])
            if e:
                t[e] += 1
            i = pt[i] + 1
        else:
            i += 1
    return t, pairs


# ---- the table -----------------------------------------------------------------------------

def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        header = None
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = fields
                continue
            r = dict(zip(header, fields))
            rows.append({"id": r["id"], "seq": r["sequence"].upper(), "db": r["target_structure"],
                         "dG": float(r["dG37_kcal_mol"]), "dH": float(r["dH_kcal_mol"]),
                         "Tm": float(r["Tm_C"]), "in_window": r["in_window"] == "1",
                         "split": r["paper_split"]})
    return rows


def salt_scale(rows):
    """Share of the duplex salt term that a folded structure takes: the value for which the
    measured 7-pair hairpins (perfect stems, train rows with a sure enthalpy) move on average by
    SALT_SHIFT_7 from 63 mM to 1 M Na+, their enthalpy held fixed."""
    chosen = [r for r in rows if r["split"] == "train" and r["in_window"] and abs(r["dH"]) >= MIN_DH
              and r["db"].count("(") == 7 and "(.(" not in r["db"] and ".)" not in r["db"].split(".")[0]
              and r["db"].replace(".", "").count("(") == 7 and is_plain_stem(r["db"])]
    ln = math.log(NA_ARRAY)

    def shift(scale):
        total = 0.0
        for r in chosen:
            t63 = r["Tm"] + 273.15
            ds63 = r["dH"] / t63
            ds1 = ds63 - 7 * scale * SALT_COEFF / 1000 * ln
            total += r["dH"] / ds1 - t63
        return total / len(chosen)

    lo, hi = 0.0, 2.0
    for _ in range(60):
        mid = (lo + hi) / 2
        if shift(mid) < SALT_SHIFT_7:
            lo = mid
        else:
            hi = mid
    return round((lo + hi) / 2 * SALT_COEFF, 3), len(chosen)


def is_plain_stem(db):
    """A perfect stem closing one hairpin loop."""
    s = db.strip(".")
    k = s.count("(")
    return s == "(" * k + "." * (len(s) - 2 * k) + ")" * k


# ---- the fit -------------------------------------------------------------------------------

class Design:
    """The counts of the usable rows as a sparse matrix."""

    def __init__(self, rows, prior, salt_coeff):
        self.keys, index = [], {}
        self.rows = []
        ri, ci, vals = [], [], []
        pair_dg = -T37 * salt_coeff / 1000 * math.log(NA_ARRAY)  # kcal/mol per pair at 63 mM
        for r in rows:
            got = terms(r["seq"], r["db"])
            if got is None:
                continue
            t, pairs = got
            row = len(self.rows)
            r = dict(r, salt=pairs * pair_dg)
            self.rows.append(r)
            for key, count in sorted(t.items()):
                if key not in index:
                    index[key] = len(self.keys)
                    self.keys.append(key)
                ri.append(row)
                ci.append(index[key])
                vals.append(count)
        self.index = index
        self.ri, self.ci, self.vals = np.array(ri), np.array(ci), np.array(vals, dtype=float)
        self.prior = np.array([prior.value(k) for k in self.keys])  # (terms, 2)
        self.special = np.array([k[0] == "hairpin_special" for k in self.keys])

    def predict(self, x, mask):
        """Sum of the terms of the rows in mask (a boolean array over the rows)."""
        out = np.zeros(len(self.rows))
        np.add.at(out, self.ri, self.vals * x[self.ci])
        return out[mask]

    def normal(self, y, w):
        """A^T W A and A^T W y over the rows of weight w > 0 (dense, terms x terms)."""
        m = len(self.keys)
        keep = w[self.ri] > 0
        ri, ci, v = self.ri[keep], self.ci[keep], self.vals[keep]
        aty = np.bincount(ci, weights=v * (w * y)[ri], minlength=m)
        ata = np.zeros(m * m)
        # pairs of nonzeros of the same row, rows grouped by their number of nonzeros
        order = np.argsort(ri, kind="stable")
        ri, ci, v = ri[order], ci[order], v[order]
        starts = np.flatnonzero(np.r_[True, ri[1:] != ri[:-1]])
        lengths = np.diff(np.r_[starts, len(ri)])
        for length in np.unique(lengths):
            s = starts[lengths == length]
            idx = s[:, None] + np.arange(length)[None, :]
            c, vv = ci[idx], v[idx] * np.sqrt(w[ri[s]])[:, None]
            cell = (c[:, :, None] * m + c[:, None, :]).ravel()
            ata += np.bincount(cell, weights=(vv[:, :, None] * vv[:, None, :]).ravel(),
                               minlength=m * m)
        return ata.reshape(m, m), aty


def solve(ata, aty, prior, lam, scale):
    pen = lam * scale
    return np.linalg.solve(ata + np.diag(pen), aty + pen * prior)


def penalty_scale(design, which):
    """Ridge multiplier of every term: SPECIAL_SCALE for the special loops; for dH, LOOP_DH_SCALE
    for the loop terms (their published enthalpy is the prior); HELD for a term that no measured
    train row holds (only alternative structures do): it keeps its prior."""
    scale = np.where(design.special, SPECIAL_SCALE, 1.0)
    train = np.array([r["split"] == "train" for r in design.rows])
    measured = np.bincount(design.ci[train[design.ri]], minlength=len(design.keys)) > 0
    scale = np.where(measured, scale, HELD)
    if which == "dH":
        loop = np.array([k[0] in LOOP_DH_KINDS for k in design.keys])
        scale = np.where(loop, scale * LOOP_DH_SCALE, scale)
    return scale


def targets(design, which):
    """Measured values at 1 M Na+ (the salt term of each row's structure taken off); an
    alternative row's target is its measured free energy plus ALT_MARGIN."""
    out = []
    for r in design.rows:
        v = r[which] - (r["salt"] if which == "dG" else 0.0)
        if r["split"] == "alt":
            v += ALT_MARGIN
        out.append(v)
    return np.array(out)


def fit(design, which, w, lams):
    """The terms fitted with each lambda of lams (the normal equations built once)."""
    col = 0 if which == "dG" else 1
    ata, aty = design.normal(targets(design, which), w)
    scale = penalty_scale(design, which)
    return [solve(ata, aty, design.prior[:, col], lam, scale) for lam in lams]


def masks(design):
    split = np.array([r["split"] for r in design.rows])
    sure = np.array([r["in_window"] and abs(r["dH"]) >= MIN_DH for r in design.rows])
    return split, sure


def run_fit(rows, alternatives, salt_coeff):
    """The fit over the measured rows and the alternative structures of train rows
    ({id: [structure, ...]}): lambdas chosen on the val rows without the alternatives; then, for
    dG37, ALT_ROUNDS refits in which each alternative scored below its row's measured free
    energy (plus ALT_MARGIN) becomes a row of that target, the others none."""
    prior = Prior()
    by_id = {r["id"]: r for r in rows}
    alt_rows = [dict(by_id[i], db=db, split="alt", in_window=False)
                for i in sorted(alternatives) for db in alternatives[i]]
    d = Design(rows + alt_rows, prior, salt_coeff)
    split, sure = masks(d)
    train, alt = split == "train", split == "alt"
    measured = {k: targets(d, k) for k in ("dG", "dH")}
    chosen = {}
    base = {"dG": np.where(train, np.where(sure, 1.0, 0.5), 0.0),
            "dH": np.where(train & sure, 1.0, 0.0)}
    for which in ("dG", "dH"):
        best = None
        val = (split == "val") & (sure if which == "dH" else True)
        for lam, x in zip(LAMBDAS, fit(d, which, base[which], LAMBDAS)):
            mae = float(np.mean(np.abs(d.predict(x, val) - measured[which][val])))
            if best is None or mae < best[0] - 1e-9:
                best = (mae, lam, x)
        chosen[which] = best
    mae, lam, x = chosen["dG"]
    active = np.zeros(len(d.rows), dtype=bool)
    if alt.any():
        for _ in range(ALT_ROUNDS):
            active = alt & (d.predict(x, np.ones(len(d.rows), dtype=bool)) < measured["dG"])
            w = np.where(active, ALT_WEIGHT, base["dG"])
            x = fit(d, "dG", w, [lam])[0]
        chosen["dG"] = (mae, lam, x)
    counts = np.bincount(d.ci[train[d.ri]], minlength=len(d.keys))
    alt_counts = np.bincount(d.ci[active[d.ri]], minlength=len(d.keys))
    return d, chosen, counts, alt_counts, int(active.sum()), measured


def find_alternatives(rows, text, program):
    """{id: structure} of the train rows whose folding with the fitted set `text` gives a
    structure other than the designed one, of fitted loop kinds, scored below the row's
    measured free energy plus ALT_MARGIN."""
    tmp = tempfile.mkdtemp(prefix="fold-fit-")
    try:
        folder = os.path.join(DATA, "mfold")
        for name in os.listdir(folder):
            if name != "fold_fitted.tsv":
                shutil.copy(os.path.join(folder, name), tmp)
        with open(os.path.join(tmp, "fold_fitted.tsv"), "w", encoding="utf-8") as f:
            f.write(text)
        train = [r for r in rows if r["split"] == "train"]
        p = subprocess.run([program, tmp, str(NA_ARRAY)], capture_output=True, text=True,
                           check=True,
                           input="".join("%s\t%s\n" % (r["id"], r["seq"]) for r in train))
    finally:
        shutil.rmtree(tmp)
    by_id = {r["id"]: r for r in train}
    out = {}
    for line in p.stdout.splitlines():
        rid, db, dg, _ = line.split("\t")
        r = by_id[rid]
        if db != r["db"] and "(" in db and terms(r["seq"], db) is not None and \
                float(dg) < r["dG"] + ALT_MARGIN:
            out[rid] = db
    return out


def read_alternatives(path):
    out = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    continue
                rid, db = line.rstrip("\n").split("\t")
                out.setdefault(rid, []).append(db)
    return out


def render_alternatives(alternatives):
    lines = ["# Structures that beat the designed ones of train rows in the folding with an earlier "
             "candidate set; written by fit_hairpins.py --fold, read by every later fit.",
             "# id\tstructure"]
    for rid in sorted(alternatives):
        for db in sorted(alternatives[rid]):
            lines.append("%s\t%s" % (rid, db))
    return "\n".join(lines) + "\n"


# ---- output --------------------------------------------------------------------------------

def fmt(v):
    v = round(v + 0.0, 2)
    if v == 0:
        v = 0.0
    return "%.2f" % v


KIND_ORDER = ("stack", "hairpin_mismatch", "hairpin_loop", "hairpin_special", "terminal_penalty",
              "bulge_loop", "interior_1x1", "interior_2x2")


def tetraloop_change(d, values):
    """Mean change (dG37, dH) of the whole loop of the train tetraloops whose first and last
    loop letters do not pair: fitted size + first mismatch + bonus - published size + mismatch."""
    dg, dh = [], []
    for r in d.rows:
        if r["split"] != "train":
            continue
        t, _ = terms(r["seq"], r["db"])
        if t.get(("hairpin_loop", "4")) != 1:
            continue
        mm = [k for k in t if k[0] == "hairpin_mismatch"][0]
        if gt_mm(mm[1][1], mm[1][4]) == 12:
            continue
        keys = [("hairpin_loop", "4"), mm] + [k for k in t if k[0] == "hairpin_special"]
        dg.append(sum(values[k][0] - values[k][4] for k in keys))
        dh.append(sum(values[k][1] - values[k][5] for k in keys))
    return sum(dg) / len(dg), sum(dh) / len(dh)


def render(table_path, d, chosen, counts, alt_counts, n_alt, salt_coeff, salt_rows):
    n_recorded = sum(1 for r in d.rows if r["split"] == "alt")
    with open(table_path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    n_train = sum(1 for r in d.rows if r["split"] == "train")
    lines = [
        "# Folding terms fitted to measured DNA hairpins; written by veltrane/fit/fit_hairpins.py, "
        "edit that, not this file.",
        "# Data: array_melt_training.tsv (sha256 %s), Ke et al. (2025) Nat Commun "
        "doi:10.1038/s41467-025-60455-4, 63 mM Na+; fitted on the %d usable train rows of the "
        "study's split." % (digest, n_train),
        "# Method: ridge least squares of dG37 and of dH toward the prior (the published value of "
        "each term, the tables of nn-params/ as written to this folder; 0 for hairpin_special and "
        "for every loop enthalpy); lambda dG37 %g, dH %g (chosen on the val rows), special loops "
        "%g times that; loop enthalpies %g times." % (chosen["dG"][1], chosen["dH"][1],
                                                      SPECIAL_SCALE, LOOP_DH_SCALE),
        "# Structure choice: of the %d structures of train rows that beat the designed ones in the "
        "folding with an earlier candidate set (veltrane/fit/alternatives.tsv), the %d that score "
        "below their row's measured dG37 + %.2f enter the dG37 fit as rows of that target; a term "
        "that only they hold keeps its prior." % (n_recorded, n_alt, ALT_MARGIN),
        "# salt_entropy_per_pair: cal/(mol K) per base pair per ln[Na+] of a folded strand, set so "
        "that the %d measured 7-pair hairpins move %.1f C from 63 mM to 1 M Na+." %
        (salt_rows, SALT_SHIFT_7),
        "# gt_pairs none: G.T and T.G form no pair in the folding; the measured designs hold G.T "
        "as 1x1 loops, fitted as such (interior_1x1, interior_2x2), so no loop is closed by a "
        "G.T pair.",
        "# Loop sizes without train rows (train_rows 0): a bulge its published value; a hairpin "
        "loop its published value + the mean change of a whole fitted tetraloop - the mean change "
        "of the first mismatches (dG37 and dH).",
        "# Columns: term, motif (5'->3' top / 3'->5' bottom), dG37 and dH (kcal/mol, 1 M Na+), "
        "train rows holding the term, alternative structures holding it, prior dG37 and dH.",
        "term\tmotif\tdG37\tdH\ttrain_rows\talternative_rows\tprior_dG37\tprior_dH",
        "salt_entropy_per_pair\tln_Na\t%.3f\t0.00\t%d\t0\t%.3f\t0.00" % (salt_coeff, salt_rows,
                                                                         SALT_COEFF),
    ]
    lines.append("gt_pairs\tnone\t0.00\t0.00\t0\t0\t0.00\t0.00")
    values = {}
    for k in range(len(d.keys)):
        if counts[k] + alt_counts[k] > 0:
            values[d.keys[k]] = (chosen["dG"][2][k], chosen["dH"][2][k], counts[k],
                                 alt_counts[k], d.prior[k, 0], d.prior[k, 1])
    # Loop sizes no train row holds (train rows 0 mark them): a bulge keeps its published
    # value; a hairpin loop changes on average as the fitted tetraloops did: its published size
    # term + the mean change of a tetraloop's whole loop (size, first mismatch, bonus; over the
    # train tetraloops whose first letters do not pair) - the mean change of the first
    # mismatches it adds, so that the fit's shift between stacks and loops holds for every size.
    prior = Prior()
    cells = [k for k in values if k[0] == "hairpin_mismatch" and gt_mm(k[1][1], k[1][4]) != 12]
    mean_g = sum(values[k][0] - values[k][4] for k in cells) / len(cells)
    mean_h = sum(values[k][1] - values[k][5] for k in cells) / len(cells)
    loop_g, loop_h = tetraloop_change(d, values)
    for kind, col in (("hairpin_loop", 2), ("bulge_loop", 1)):
        fitted = {int(m) for (k, m) in values if k == kind and values[(k, m)][2] > 0}
        for n in range(3 if kind == "hairpin_loop" else 1, 31):
            if n in fitted:
                continue
            base = prior.p.loops[n][col] / 100.0
            if kind == "hairpin_loop":
                na = values.get((kind, str(n)), (0, 0, 0, 0))[3]
                values[(kind, str(n))] = (base + loop_g - mean_g, loop_h - mean_h, 0, na, base,
                                          0.0)
            else:
                na = values.get((kind, str(n)), (0, 0, 0, 0))[3]
                values[(kind, str(n))] = (base, 0.0, 0, na, base, 0.0)
    for key in sorted(values, key=lambda k: (KIND_ORDER.index(k[0]), k[1].zfill(3))):
        g, h, n, na, pg, ph = values[key]
        lines.append("\t".join([key[0], key[1], fmt(g), fmt(h), "%d" % n, "%d" % na, fmt(pg),
                                fmt(ph)]))
    return "\n".join(lines) + "\n"


def report(d, chosen, measured):
    split, sure = masks(d)
    out = []
    for which in ("dG", "dH"):
        x = chosen[which][2]
        col = 0 if which == "dG" else 1
        for name in ("train", "val", "test"):
            m = (split == name) & (sure if which == "dH" else True)
            fitted = np.mean(np.abs(d.predict(x, m) - measured[which][m]))
            published = np.mean(np.abs(d.predict(d.prior[:, col], m) - measured[which][m]))
            out.append("%s %-5s rows %5d  designed-structure MAE fitted %.3f  published %.3f" %
                       (which, name, int(m.sum()), fitted, published))
    return "\n".join(out)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--table", default=DEFAULT_TABLE, help="the measured hairpins (tsv)")
    ap.add_argument("--out", default=DEFAULT_OUT, help="the fitted set to write or check")
    ap.add_argument("--alternatives", default=DEFAULT_ALTERNATIVES,
                    help="the alternative structures of train rows (read; written with --fold)")
    ap.add_argument("--fold", metavar="FOLD_ROWS",
                    help="the built veltrane_fold_rows: look for alternatives by folding the "
                         "train rows with each candidate set (else the recorded ones are used)")
    ap.add_argument("--check", action="store_true", help="compare with --out instead of writing")
    ap.add_argument("--report", action="store_true", help="print the fit's figures")
    a = ap.parse_args(argv)
    rows = read_table(a.table)
    salt_coeff, salt_rows = salt_scale(rows)
    alternatives = read_alternatives(a.alternatives)
    for _ in range(FOLD_ROUNDS if a.fold else 0):
        d, chosen, counts, alt_counts, n_alt, measured = run_fit(rows, alternatives, salt_coeff)
        text = render(a.table, d, chosen, counts, alt_counts, n_alt, salt_coeff, salt_rows)
        new = 0
        for rid, db in sorted(find_alternatives(rows, text, a.fold).items()):
            if db not in alternatives.get(rid, []):
                alternatives.setdefault(rid, []).append(db)
                new += 1
        print("alternatives: %d new, %d in all" % (new, sum(map(len, alternatives.values()))),
              file=sys.stderr)
        if new == 0:
            break
    d, chosen, counts, alt_counts, n_alt, measured = run_fit(rows, alternatives, salt_coeff)
    text = render(a.table, d, chosen, counts, alt_counts, n_alt, salt_coeff, salt_rows)
    if a.report:
        print(report(d, chosen, measured))
    if a.check:
        with open(a.out, encoding="utf-8") as f:
            old = f.read()
        if old != text:
            for k, (p, q) in enumerate(zip(old.splitlines(), text.splitlines())):
                if p != q:
                    print("line %d differs:\n  shipped: %s\n  fitted:  %s" % (k + 1, p, q))
                    break
            print("the fitted set differs from %s" % a.out, file=sys.stderr)
            return 1
        print("the fitted set equals %s" % a.out)
        return 0
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(text)
    if a.fold:
        with open(a.alternatives, "w", encoding="utf-8") as f:
            f.write(render_alternatives(alternatives))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
