#!/usr/bin/env python3
"""Single-strand folding beside primer3's ntthal (-a HAIRPIN) on a table of hairpin-forming
oligos: free energy at 37 C, melting temperature and structure from both, and the
differences. A comparison, not a test: it prints a table and a summary.

Usage: fold_vs_ntthal.py VELTRANE_PROGRAM [--na 50mM] [--install]

VELTRANE_PROGRAM is the built `veltrane` program (registered). ntthal comes with the Debian
package primer3; --install runs `apt-get install -y primer3` when it is missing (root only).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

# (name, strand): stems of 4 to 8 pairs, loops of 3 to 12, bulges and internal loops in the
# stem, A.T-rich and G.C-rich stems, G.T pairs, primers with a hairpin at one end, and strands
# that form nothing.
OLIGOS = [
    ("gc4-loop4", "GGGCTTTTGCCC"),
    ("gc5-loop4", "GCGCGTTTTCGCGC"),
    ("gc6-loop4", "GCGCGCTTTTGCGCGC"),
    ("gc6-loop3", "GCGCGCTTTGCGCGC"),
    ("gc6-loop6", "GCGCGCTTTTTTGCGCGC"),
    ("gc6-loop8", "GCGCGCAAAAAAAAGCGCGC"),
    ("gc6-loop12", "GCGCGCTTTTTTTTTTTTGCGCGC"),
    ("at6-loop4", "ATATATTTTTATATAT"),
    ("mixed7-loop5", "CAGTGCATTCCGCACTG"),
    ("mixed8-loop4", "GATCCGAGTTTTCTCGGATC"),
    ("bulge1", "GGAGCTTTTGCCC"),
    ("bulge1-long", "GACGTAGCTTTTGCCTACGTC"),
    ("bulge3", "GACGTAAAGCTTTTGCCTACGTC"),
    ("internal1x1", "GACGTAGCTTTTGCTTACGTC"),
    ("internal2x2", "GACGTTCGCTTTTGCGAAACGTC"),
    ("internal3x3", "GACGTTTTCGCTTTTGCGAAAACGTC"),
    ("gt-pair", "GGGCGTTTTGCTCC"),
    ("primer-3end", "ACGTCAGTGCGCGCTTTTGCGCGC"),
    ("primer-5end", "GCGCGCTTTTGCGCGCACTGACGTA"),
    ("primer-weak", "TGACCTGAAGGATCCTTCAGGTA"),
    ("probe-stem", "CGCGATCCAGTTAGCCTACGATCGCG"),
    ("molecular-beacon", "CGCTCGATCGTACGTTAGCCTACTAGCGAGCG"),
    ("three-way", "GGGCAGACTTTTGTCTAGGTGCTTTTGCACAGCCC"),
    ("long-loop40", "GGGGCGC" + "A" * 40 + "GCGCCCC"),
    ("random-30a", "TGCTAGCTAGGCTTACGATCGATGCATGCA"),
    ("random-30b", "CAGTCAGTCGATCGATGCATGCAAGTCGAT"),
    ("poly-T", "T" * 30),
    ("no-stem", "ACACACACACACACACACAC"),
]


def ntthal(seq, na_mM):
    """(dG kcal/mol, dH kcal/mol, Tm C, structure) of ntthal's hairpin, or None for none."""
    p = subprocess.run(["ntthal", "-a", "HAIRPIN", "-mv", str(na_mM), "-dv", "0", "-n", "0",
                        "-s1", seq], capture_output=True, text=True)
    text = p.stdout + p.stderr
    m = re.search(r"dS = (\S+)\s+dH = (\S+)\s+dG = (\S+)\s+t = (\S+)", text)
    if not m:
        return None
    shape = re.search(r"^SEQ\t(\S+)", text, re.M)
    structure = shape.group(1).replace("/", "(").replace("\\", ")").replace("-", ".") if shape else ""
    return float(m.group(3)) / 1000, float(m.group(2)) / 1000, float(m.group(4)), structure


def veltrane(program, seqs, na):
    """{name: (dG, dH, Tm or None, structure)} from one batch run of `veltrane fold`."""
    text = "".join("%s\t%s\n" % (name, seq) for name, seq in seqs)
    p = subprocess.run([program, "fold", "--na", na, "--format", "tsv", "--batch", "-"],
                       input=text, capture_output=True, text=True, check=True)
    out = {}
    for row in p.stdout.splitlines()[1:]:
        name, valid, structure, dg, dh, ds, tm = row.split("\t")
        out[name] = (float(dg), float(dh), None if tm == "NA" else float(tm), structure)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--na", default="50mM", help="[Na+] (ntthal -mv), e.g. 50mM or 1M")
    ap.add_argument("--install", action="store_true", help="apt-get install primer3 if needed")
    a = ap.parse_args()
    if shutil.which("ntthal") is None:
        if a.install and os.geteuid() == 0:
            subprocess.run(["apt-get", "install", "-y", "primer3"], check=True)
        else:
            sys.exit("ntthal not found: install the Debian package primer3 (or pass --install)")
    na_mM = (float(a.na[:-2]) if a.na.endswith("mM") else
             float(a.na[:-1]) * 1000 if a.na.endswith("M") else float(a.na) * 1000)
    ours = veltrane(a.program, OLIGOS, a.na)
    print("name\tlength\tdG_veltrane\tdG_ntthal\tddG\tTm_veltrane\tTm_ntthal\tdTm\tsame_structure"
          "\tveltrane\tntthal")
    ddg, dtm, same, both = [], [], 0, 0
    for name, seq in OLIGOS:
        g, h, tm, st = ours[name]
        theirs = ntthal(seq, na_mM)
        tg, th, ttm, tst = theirs if theirs else (0.0, 0.0, None, "." * len(seq))
        # ntthal reports a hairpin even above 0 kcal/mol; this library calls that unfolded
        d = g - tg
        ddg.append(abs(d))
        t = (tm - ttm) if (tm is not None and ttm is not None) else None
        if t is not None:
            dtm.append(abs(t))
        if tm is not None and theirs:
            both += 1
            same += st == tst
        print("%s\t%d\t%.2f\t%.2f\t%+.2f\t%s\t%s\t%s\t%s\t%s\t%s" % (
            name, len(seq), g, tg, d, "NA" if tm is None else "%.1f" % tm,
            "NA" if ttm is None else "%.1f" % ttm, "NA" if t is None else "%+.1f" % t,
            "yes" if st == tst else "no", st, tst))
    print("\nstrands: %d; |ddG| median %.2f, mean %.2f, max %.2f kcal/mol; |dTm| median %.1f, "
          "max %.1f C over %d folded by both; same structure %d of %d" % (
              len(OLIGOS), statistics.median(ddg), statistics.mean(ddg), max(ddg),
              statistics.median(dtm), max(dtm), len(dtm), same, both))


if __name__ == "__main__":
    main()
