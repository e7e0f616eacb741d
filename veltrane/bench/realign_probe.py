#!/usr/bin/env python3
"""Hand-written alignment probe: random perfect duplexes, damaged the way people damage them
when they write a duplex by hand, scored by the library next to their clean alignments.

Damage kinds (every one keeps the same two strands, only the columns move):
  stagger K      a gap in each strand, K columns apart (the letters between face their
                 neighbours); both orders
  bulge +-D      a one-letter bulge whose gap is written D columns away from its place;
                 "run" when the bulge letter lies in a run of one base
  overhang       a one-letter overhang written as a terminal mismatch (the gap one column in)

Each damaged alignment goes through the reaction (scoring, and realignment where the alignment
is doubtful) and is compared with its clean alignment through the same reaction:
  recovered      valid, free energy equal to the clean one (within 0.005 kcal/mol)
  better         valid and more stable than the clean alignment, and either not more stable
                 than the realignment of the clean alignment, or backed by the alignment the
                 realignment wrote, which scores the same when given as such (a better pairing
                 of the same strands)
  worse          valid, less stable than the clean one
  too stable     valid, more stable than the clean alignment and its realignment, and not
                 backed by an alignment (a wrong energy)
  error          no valid result

Usage: realign_probe.py [--probe PATH] [--duplexes N] [--seed S] [--check]
PATH is the veltrane_probe scorer (built with the benchmarks). With --check the exit status is
1 when any damaged alignment is too stable or an error.
"""
import argparse
import math
import os
import random
import subprocess
import sys

KINDS = ["recovered", "better", "worse", "too stable", "error"]


def staggered(x, p, k):
    """Gap in strand 1 before column p, gap in strand 2 before column p + k."""
    gap_at = lambda c: x[:c] + "-" + x[c:]
    return (x, x), (gap_at(p), gap_at(p + k))


def moved_bulge(x, q, off):
    """Strand 2 lacks letter q of x; its gap written `off` columns away from q."""
    y = x[:q] + x[q + 1:]
    return (x, y[:q] + "-" + y[q:]), (x, y[:q + off] + "-" + y[q + off:])


def overhangs(x, extra5, extra3):
    """One-letter overhangs of strand 1 at either end, written as terminal mismatches."""
    yield "overhang 3'", (x + extra3, x + "-"), (x + extra3, x[:-1] + "-" + x[-1])
    yield "overhang 5'", (extra5 + x, "-" + x), (extra5 + x, x[0] + "-" + x[1:])


def in_run(x, q):
    return (q > 0 and x[q - 1] == x[q]) or (q + 1 < len(x) and x[q + 1] == x[q])


def cases(rng, duplexes):
    """(kind, clean, damaged) triples, deterministic for a seed."""
    for _ in range(duplexes):
        n = rng.randint(15, 30)
        x = "".join(rng.choice("acgt") for _ in range(n))
        for k in (1, 2, 3):
            p = rng.randint(4, n - 4 - k)
            yield ("stagger %d" % k,) + staggered(x, p, k)
            p = rng.randint(4 + k, n - 4)
            yield ("stagger %d" % k,) + staggered(x, p, -k)
        q = rng.randint(5, n - 6)
        where = "run" if in_run(x, q) else "lone"
        for off in (-2, -1, 1, 2):
            yield ("bulge %+d %s" % (off, where),) + moved_bulge(x, q, off)
        extra5 = rng.choice([c for c in "acgt" if c != x[0]])
        extra3 = rng.choice([c for c in "acgt" if c != x[-1]])
        for kind, clean, damaged in overhangs(x, extra5, extra3):
            yield kind, clean, damaged


def score(probe, all_cases):
    """Runs the scorer; returns one (clean dG, best dG, valid, dG, backed) per case."""
    text = "".join("%s\t%s\t%s\t%s\t%s\n" % ((kind,) + clean + damaged)
                   for kind, clean, damaged in all_cases)
    out = subprocess.run([probe], input=text, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("%s failed with status %d:\n%s" % (probe, out.returncode, out.stderr))
    rows = [r.split("\t") for r in out.stdout.splitlines()]
    if len(rows) != len(all_cases):
        sys.exit("%s answered %d of %d cases" % (probe, len(rows), len(all_cases)))
    return [(float(r[1]), float(r[2]), r[3] == "1", float(r[4]), r[5] == "1") for r in rows]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--probe", default=os.path.join(here, "../../build/veltrane/bench/veltrane_probe"))
    ap.add_argument("--duplexes", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()

    all_cases = list(cases(random.Random(args.seed), args.duplexes))
    scores = score(args.probe, all_cases)

    table = {}
    worst_too_stable = 0.0
    for (kind, clean, damaged), (c_dg, best_dg, d_valid, d_dg, d_backed) in zip(all_cases, scores):
        if math.isnan(c_dg):
            sys.exit("clean alignment failed: %s / %s" % clean)
        if not d_valid:
            outcome = "error"
        elif abs(d_dg - c_dg) < 0.005:
            outcome = "recovered"
        elif d_dg > c_dg:
            outcome = "worse"
        elif d_dg > best_dg - 0.005 or d_backed:
            outcome = "better"
        else:
            outcome = "too stable"
            worst_too_stable = max(worst_too_stable, best_dg - d_dg)
        row = table.setdefault(kind, dict.fromkeys(KINDS, 0))
        row[outcome] += 1

    total = dict.fromkeys(KINDS, 0)
    print("| damage | cases | " + " | ".join(KINDS) + " |")
    print("|---|---:|" + "---:|" * len(KINDS))
    for kind in sorted(table):
        row = table[kind]
        for o in KINDS:
            total[o] += row[o]
        print("| %s | %d | " % (kind, sum(row.values())) + " | ".join(str(row[o]) for o in KINDS) + " |")
    n = sum(total.values())
    print("| all | %d | " % n + " | ".join("%d (%.1f%%)" % (total[o], 100.0 * total[o] / n)
                                         for o in KINDS) + " |")
    if worst_too_stable > 0:
        print("most too stable by %.2f kcal/mol" % worst_too_stable)
    if args.check and (total["too stable"] or total["error"]):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
