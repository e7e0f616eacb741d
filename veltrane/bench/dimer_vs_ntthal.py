#!/usr/bin/env python3
"""The dimer search beside primer3's ntthal (-a ANY, END1, END2) on a table of primer pairs,
self-dimers and probe-target pairs of different lengths at PCR conditions (50 mM Na+, 1.5 mM
Mg2+, 0.2 mM dNTP, 250 nM): free energy at 37 C at those conditions, melting temperature and
register from both, and the differences. A comparison, not a test: it prints a table and a
summary.

Usage: dimer_vs_ntthal.py VELTRANE_PROGRAM [--install]

VELTRANE_PROGRAM is the built `veltrane` program (registered). ntthal comes with the Debian
package primer3; --install runs `apt-get install -y primer3` when it is missing (root only).
The register of a pairing is the sum of the positions (from 1, each strand 5'->3') of the two
letters of its first pair: the same number along one antiparallel helix.
"""
import argparse
import json
import re
import shutil
import statistics
import subprocess
import sys

M13F, M13R = "GTAAAACGACGGCCAGT", "CAGGAAACAGCTATGAC"
T7, SP6 = "TAATACGACTCACTATAGGG", "ATTTAGGTGACACTATAG"
PROBE = "GCATGCAAGTCAGTCGATGC"
PROBE_TARGET = "TTAGCATCGACTGACTTGCATGCAATGGCTTACCGATTAACG"
PAIRS = [
    ("M13 F x R", M13F, M13R), ("M13 R x F", M13R, M13F),
    ("M13 F self", M13F, M13F), ("M13 R self", M13R, M13R),
    ("T7 x SP6", T7, SP6), ("T7 self", T7, T7), ("SP6 self", SP6, SP6),
    ("GAPDH F x R", "GAAGGTGAAGGTCGGAGTCA", "TTCACACCCATGACGAACAT"),
    ("ACTB F x R", "CATGTACGTTGCTATCCAGGC", "CTCCTTAATGTCACGCACGAT"),
    ("palindrome self", "CGCGAATTCGCG", "CGCGAATTCGCG"),
    ("3' GC clamp", "ACGTTAGCAGCGGCCGC", "TTAGCGGCCGCTGCAAT"),
    ("probe on target", PROBE, PROBE_TARGET),
    ("probe on 1 mismatch", PROBE, PROBE_TARGET.replace("CAGT", "CTGT", 1)),
    ("primer on 60-mer", "TCCTGTGTGAAATTGTTATCCGCT",
     "TTGTGAGCGGATAACAATTTCACACAGGAAACAGCTATGACCATGATTACGCCAAGCTTG"),
    ("random 20 x 20", "TGCTAGCTAGGCTTACGATC", "GATCGATGCATGCAAGTCGA"),
    ("random 25 x 40", "ACGGTCATTGCAGTCCATGACTGGA",
     "TTGACCGTAGCTAGCATTGACCGGTACGATCAGTTGACCA"),
]
MODES = ["any", "end1", "end2"]
CONDITIONS = ["--na", "50mM", "--mg", "1.5mM", "--dntp", "0.2mM", "--oligo", "250nM"]


def ntthal(a, b, mode):
    """(dG kcal/mol, Tm C, register) of ntthal, or None when it finds no structure."""
    p = subprocess.run(["ntthal", "-a", mode.upper(), "-mv", "50", "-dv", "1.5", "-n", "0.2",
                        "-d", "250", "-s1", a, "-s2", b], capture_output=True, text=True)
    m = re.search(r"dS = (\S+)\s+dH = (\S+)\s+dG = (\S+)\s+t = (\S+)", p.stdout)
    if not m:
        return None
    lines = [l.split("\t", 1)[1] for l in p.stdout.splitlines()[1:5] if "\t" in l]
    register = None
    if len(lines) == 4:
        top_free, top_pair, bot_pair, bot_free = lines
        for c, ch in enumerate(top_pair):
            if ch.isalpha():
                i = sum(x.isalpha() for x in top_free[:c] + top_pair[:c]) + 1
                k = len(b) - sum(x.isalpha() for x in bot_free[:c] + bot_pair[:c])
                register = i + k
                break
    return float(m.group(3)) / 1000.0, float(m.group(4)), register


def veltrane(program, a, b, mode):
    """(dG at the conditions, Tm, register) of `veltrane dimer`, or None when not valid."""
    p = subprocess.run([program, "dimer", *CONDITIONS, "--mode", mode, "--format", "json", a, b],
                       capture_output=True, text=True)
    r = json.loads(p.stdout)
    if not r["valid"]:
        return None
    dg37 = r["dH"] - 310.15 * r["dS"]  # dS carries the salt term of the conditions
    return dg37, r["Tm"], r["start1"] + r["end2"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("program")
    ap.add_argument("--install", action="store_true")
    args = ap.parse_args()
    if shutil.which("ntthal") is None:
        if not args.install:
            sys.exit("ntthal not found: apt-get install -y primer3 (or pass --install)")
        subprocess.run(["apt-get", "install", "-y", "primer3"], check=True)
    ddg, dtm, other = {m: [] for m in MODES}, {m: [] for m in MODES}, []
    print("pair\tmode\tdG veltrane\tdG ntthal\tTm veltrane\tTm ntthal\tregister v/n")
    for name, a, b in PAIRS:
        for mode in MODES:
            v, n = veltrane(args.program, a, b, mode), ntthal(a, b, mode)
            fmt = lambda x, k: "NA" if x is None else "%.2f" % x[k]
            print("%s\t%s\t%s\t%s\t%s\t%s\t%s/%s" % (
                name, mode, fmt(v, 0), fmt(n, 0), fmt(v, 1), fmt(n, 1),
                v[2] if v else "NA", n[2] if n else "NA"))
            if v and n:
                ddg[mode].append(abs(v[0] - n[0]))
                # melting temperatures far below freezing say "no dimer" in both tools
                if v[1] > 0 or n[1] > 0:
                    dtm[mode].append(abs(v[1] - n[1]))
                if v[2] != n[2]:
                    other.append("%s %s" % (name, mode))
    print()
    for mode in MODES:
        print("%s: %d pairs, |dG| median %.2f, largest %.2f kcal/mol; %d with a Tm above 0 C in "
              "either: |Tm| median %.2f, largest %.2f C"
              % (mode, len(ddg[mode]), statistics.median(ddg[mode]), max(ddg[mode]),
                 len(dtm[mode]), statistics.median(dtm[mode]) if dtm[mode] else 0,
                 max(dtm[mode]) if dtm[mode] else 0))
    print("other register (%d): %s" % (len(other), "; ".join(other) or "none"))


if __name__ == "__main__":
    main()
