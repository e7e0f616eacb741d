#!/usr/bin/env python3
"""Writes a grouped alignment with planted signal, and the truth of every column.

Every column has a background distribution of bases (a major base and rare substitutions);
strongly diagnostic columns give about half of the groups a different major base, weakly
diagnostic columns raise one rare base in two groups, and the rest carry no signal (the groups
share one distribution). With --shuffle the group labels are permuted, which removes all signal.
By default the groups are of equal sizes and there are no gaps and no ambiguity codes, so any
per-column test sees exactly the same table; --min-group and --max-group spread the group sizes
between two bounds, and --gaps and --ambiguity replace a share of the characters by gaps and by
IUPAC codes (a two-base code that holds the base, or N), as in real alignments.
The truth file has one line per column: 1-based position, then strong, weak or none.
"""
import argparse
import random
import sys

BASES = "acgt"
# Two-base IUPAC codes by the bases they stand for.
CODES = {"a": "rmw", "c": "ysm", "g": "rks", "t": "ykw"}


def spread_sizes(total, groups, low, high):
    """Group sizes from low to high adding up to total: low + (high - low) x^g at x = k/(G-1),
    the power g chosen so that the sum fits, rounded, the remainder spread over the middle."""
    if groups * low > total or groups * high < total:
        sys.exit("the group sizes cannot add up to the number of sequences")
    if groups == 1:
        return [total]
    xs = [k / (groups - 1) for k in range(groups)]

    def sizes(power):
        return [low + (high - low) * x ** power for x in xs]

    lo, hi = 1e-3, 1e3  # the sum falls as the power grows
    for _ in range(200):
        mid = (lo * hi) ** 0.5
        if sum(sizes(mid)) > total:
            lo = mid
        else:
            hi = mid
    out = [int(round(v)) for v in sizes(lo)]
    k = groups // 2
    while sum(out) != total:  # rounding: move the middle groups by one, within the bounds
        step = 1 if sum(out) < total else -1
        if low < out[k] + step < high:
            out[k] += step
        k = (k + 1) % groups
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sequences", type=int, default=500, help="number of sequences (500)")
    ap.add_argument("--columns", type=int, default=1500, help="alignment length (1500)")
    ap.add_argument("--groups", type=int, default=10, help="number of groups (10)")
    ap.add_argument("--strong", type=float, default=0.03, help="share of strong columns (0.03)")
    ap.add_argument("--weak", type=float, default=0.05, help="share of weak columns (0.05)")
    ap.add_argument("--substitution", type=float, default=0.05,
                    help="background rate of rare bases (0.05)")
    ap.add_argument("--weak-rate", type=float, default=0.14,
                    help="rate of the raised rare base in the two groups of a weak column (0.14)")
    ap.add_argument("--min-group", type=int, default=0,
                    help="smallest group, with --max-group: sizes spread between the two (equal)")
    ap.add_argument("--max-group", type=int, default=0, help="largest group")
    ap.add_argument("--gaps", type=float, default=0.0, help="share of characters made gaps (0)")
    ap.add_argument("--ambiguity", type=float, default=0.0,
                    help="share of characters made IUPAC codes: 4 in 5 a two-base code, 1 in 5 N (0)")
    ap.add_argument("--shuffle", action="store_true", help="permute the group labels")
    ap.add_argument("--seed", type=int, default=1, help="random seed (1)")
    ap.add_argument("-o", "--output", required=True, help="alignment file")
    ap.add_argument("--truth", required=True, help="file of the columns' planted classes")
    args = ap.parse_args()
    if args.groups < 2 or args.sequences < 2 * args.groups or args.columns < 1:
        sys.exit("need at least two groups, two sequences per group and one column")

    rng = random.Random(args.seed)
    if args.min_group > 0 and args.max_group > 0:
        sizes = spread_sizes(args.sequences, args.groups, args.min_group, args.max_group)
        rng.shuffle(sizes)
    else:
        sizes = [args.sequences // args.groups] * args.groups
        for g in rng.sample(range(args.groups), args.sequences % args.groups):
            sizes[g] += 1
    label = [g for g in range(args.groups) for _ in range(sizes[g])]

    kinds = []
    columns = []  # per column, the base of every sequence (in label order)
    for _ in range(args.columns):
        r = rng.random()
        kind = "strong" if r < args.strong else "weak" if r < args.strong + args.weak else "none"
        major = rng.choice(BASES)
        rare = [b for b in BASES if b != major]
        per_group = [(major, args.substitution, None, 0.0)] * args.groups
        if kind == "strong":
            other = rng.choice(rare)
            for g in rng.sample(range(args.groups), args.groups // 2):
                per_group[g] = (other, args.substitution, None, 0.0)
        elif kind == "weak":
            raised = rng.choice(rare)
            for g in rng.sample(range(args.groups), 2):
                per_group[g] = (major, args.substitution, raised, args.weak_rate)
        col = []
        for g in label:
            main_base, sub, raised, rate = per_group[g]
            u = rng.random()
            if raised is not None and u < rate:
                col.append(raised)
            elif u < sub:
                col.append(rng.choice([b for b in BASES if b != main_base]))
            else:
                col.append(main_base)
            if args.gaps > 0 or args.ambiguity > 0:
                v = rng.random()
                if v < args.gaps:
                    col[-1] = "-"
                elif v < args.gaps + args.ambiguity:
                    col[-1] = "n" if rng.random() < 0.2 else rng.choice(CODES[col[-1]])
        kinds.append(kind)
        columns.append(col)
    if args.shuffle:
        rng.shuffle(label)
        kinds = ["none"] * args.columns

    order = sorted(range(args.sequences), key=lambda s: label[s])
    with open(args.output, "w") as out:
        out.write("Planted alignment, seed %d\n" % args.seed)
        previous = None
        for s in order:
            if label[s] != previous:
                out.write("=Group %d\n" % (label[s] + 1))
                previous = label[s]
            out.write(">s%d\n" % (s + 1))
            text = "".join(col[s] for col in columns)
            for i in range(0, len(text), 60):
                out.write(text[i:i + 60] + "\n")
    with open(args.truth, "w") as out:
        for i, kind in enumerate(kinds):
            out.write("%d\t%s\n" % (i + 1, kind))


if __name__ == "__main__":
    main()
