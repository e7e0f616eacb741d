#!/usr/bin/env python3
"""The folding beside measured DNA hairpins: dG37 and Tm errors, and the share of designed
structures found, by category, for the fitted model, the published rules and primer3's
`ntthal -a HAIRPIN`, on the rows of the measured table that no fit used (val and test).
A comparison, not a test: it prints tables in Markdown.

Usage: hairpins_vs_measured.py VELTRANE_PROGRAM [--table TSV] [--splits val,test] [--no-ntthal]

VELTRANE_PROGRAM is the built `veltrane` program (registered); the table defaults to
../shared/hairpins/array_melt_training.tsv beside the repository. ntthal comes with the Debian
package primer3 (`apt-get install -y primer3`), run at 63 mM Na+, no Mg2+, no dNTP.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TABLE = os.path.join(HERE, "..", "..", "..", "shared", "hairpins", "array_melt_training.tsv")
NA = "63mM"
COMP = {"A": "T", "C": "G", "G": "C", "T": "A"}


def read_rows(path, splits):
    rows, header = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = fields
                continue
            r = dict(zip(header, fields))
            if r["paper_split"] in splits:
                rows.append(r)
    return rows


def loops(seq, db):
    """The loops of a designed structure: ('hairpin', size, complementary ends), ('interior',
    u1, u2, letters), ('bulge', size)."""
    pt, st = [-1] * len(db), []
    for k, c in enumerate(db):
        if c == "(":
            st.append(k)
        elif c == ")":
            i = st.pop()
            pt[i], pt[k] = k, i
    out = []
    for i, j in enumerate(pt):
        if j < i:
            continue
        k = i + 1
        while k < j and pt[k] < 0:
            k += 1
        if k == j:
            out.append(("hairpin", j - i - 1, COMP[seq[i + 1]] == seq[j - 1]))
            continue
        l = pt[k]
        u1, u2 = k - i - 1, j - l - 1
        if u1 == 0 and u2 == 0:
            continue
        if u1 == 0 or u2 == 0:
            out.append(("bulge", u1 + u2))
        else:
            out.append(("interior", u1, u2, seq[i + 1:k] + seq[l + 1:j]))
    return out


def categories(seq, db):
    ls = loops(seq, db)
    hp = [x for x in ls if x[0] == "hairpin"]
    inner = [x for x in ls if x[0] != "hairpin"]
    cats = []
    if len(hp) == 1 and not inner:
        size, comp = hp[0][1], hp[0][2]
        if comp:
            cats.append("complementary-end loop")
        elif size in (3, 4):
            cats.append("perfect stem, %s" % ("triloop" if size == 3 else "tetraloop"))
        else:
            cats.append("perfect stem, longer loop")
    for x in inner:
        if x[0] == "bulge":
            cats.append("bulge of %d" % x[1] if x[1] <= 2 else "longer bulge")
    ints = [x for x in inner if x[0] == "interior"]
    if ints:
        if all(x[1] == 1 and x[2] == 1 and sorted(x[3]) == ["G", "T"] for x in ints):
            cats.append("G.T")
        elif len(ints) == 1 and ints[0][1:3] == (1, 1):
            cats.append("single mismatch")
        elif len(ints) == 2 and all(x[1:3] == (1, 1) for x in ints):
            cats.append("two single mismatches")
        elif len(ints) == 1 and ints[0][1:3] == (2, 2):
            cats.append("tandem mismatch")
        else:
            cats.append("other internal loop")
    return cats or ["other"]


def veltrane(program, rows, model):
    """{id: (dG, Tm or None, structure)} from one batch run of `veltrane fold`."""
    text = "".join("%s\t%s\n" % (r["id"], r["sequence"]) for r in rows)
    cmd = [program, "fold", "--na", NA, "--format", "tsv", "--batch", "-"]
    if model:
        cmd[2:2] = ["--model", model]
    p = subprocess.run(cmd, input=text, capture_output=True, text=True, check=True)
    lines = p.stdout.splitlines()
    head = lines[0].split("\t")
    out = {}
    for row in lines[1:]:
        f = dict(zip(head, row.split("\t")))
        tm = f["Tm"]
        out[f["id"]] = (float(f["dG"]), None if tm in ("NA", "") else float(tm), f["structure"])
    return out


def ntthal(rows):
    out = {}
    for r in rows:
        seq = r["sequence"]
        p = subprocess.run(["ntthal", "-a", "HAIRPIN", "-mv", "63", "-dv", "0", "-n", "0",
                            "-s1", seq], capture_output=True, text=True)
        text = p.stdout + p.stderr
        m = re.search(r"dS = (\S+)\s+dH = (\S+)\s+dG = (\S+)\s+t = (\S+)", text)
        if not m:
            out[r["id"]] = (0.0, None, "." * len(seq))
            continue
        shape = re.search(r"^SEQ\t(\S+)", text, re.M)
        st = shape.group(1).replace("/", "(").replace("\\", ")").replace("-", ".") if shape else ""
        out[r["id"]] = (float(m.group(3)) / 1000, float(m.group(4)), st)
    return out


def summary(rows, pred):
    """(n, dG MAE, dG bias, Tm MAE, Tm bias, share with a Tm, share of designs found)."""
    dg, tm, has_tm, found = [], [], 0, 0
    for r in rows:
        g, t, st = pred[r["id"]]
        dg.append(g - float(r["dG37_kcal_mol"]))
        if t is not None:
            has_tm += 1
            if r["in_window"] == "1":
                tm.append(t - float(r["Tm_C"]))
        found += st == r["target_structure"]
    n = len(rows)
    mean = lambda xs: sum(xs) / len(xs) if xs else float("nan")
    return (n, mean([abs(x) for x in dg]), mean(dg), mean([abs(x) for x in tm]), mean(tm),
            100.0 * has_tm / n, 100.0 * found / n)


def table(title, rows, preds):
    print("\n### %s\n" % title)
    print("| category | rows | model | dG37 MAE | dG37 bias | Tm MAE | Tm bias | with Tm | "
          "design found |")
    print("|---|---:|---|---:|---:|---:|---:|---:|---:|")
    groups = {}
    for r in rows:
        for c in categories(r["sequence"], r["target_structure"]):
            groups.setdefault(c, []).append(r)
    order = ["all"] + sorted(groups)
    for name in order:
        sel = rows if name == "all" else groups[name]
        for model, pred in preds:
            n, gm, gb, tmae, tb, wt, fd = summary(sel, pred)
            print("| %s | %d | %s | %.2f | %+.2f | %.1f | %+.1f | %.0f %% | %.0f %% |" %
                  (name, n, model, gm, gb, tmae, tb, wt, fd))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--table", default=DEFAULT_TABLE)
    ap.add_argument("--splits", default="val,test")
    ap.add_argument("--no-ntthal", action="store_true", help="leave primer3's ntthal out")
    a = ap.parse_args()
    splits = a.splits.split(",")
    rows = read_rows(a.table, splits)
    preds = [("fitted", veltrane(a.program, rows, "fitted")),
             ("published", veltrane(a.program, rows, "published"))]
    if not a.no_ntthal:
        if shutil.which("ntthal") is None:
            sys.exit("ntthal not found: install the Debian package primer3, or pass --no-ntthal")
        preds.append(("ntthal", ntthal(rows)))
    print("Measured: %s, splits %s, %d rows; 63 mM Na+. dG37 in kcal/mol, Tm in C (Tm over the "
          "rows measured inside the melt window); bias = predicted - measured." %
          (os.path.basename(a.table), "+".join(splits), len(rows)))
    for s in splits:
        table("%s rows" % s, [r for r in rows if r["paper_split"] == s], preds)


if __name__ == "__main__":
    main()
