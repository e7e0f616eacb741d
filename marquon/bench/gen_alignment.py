#!/usr/bin/env python3
"""Writes a made-up grouped nucleotide alignment in marquon's input format.

Every group descends from one random ancestor; a share of the columns carries a base of its
own in some groups (diagnostic columns), and every sequence adds point substitutions, short
internal gaps, rare ambiguity codes and ragged ends. The same seed gives the same file.
"""
import argparse
import random
import sys

BASES = "acgt"
AMBIGUITY = "rykmswn"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sequences", type=int, default=500, help="number of sequences (500)")
    ap.add_argument("--columns", type=int, default=1500, help="alignment length (1500)")
    ap.add_argument("--groups", type=int, default=10, help="number of groups (10)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (1)")
    ap.add_argument("--diagnostic", type=float, default=0.05,
                    help="share of columns where some groups carry their own base (0.05)")
    ap.add_argument("--substitution", type=float, default=0.02,
                    help="per-base substitution rate within a group (0.02)")
    ap.add_argument("--gap", type=float, default=0.003, help="per-base internal gap rate (0.003)")
    ap.add_argument("--ambiguity", type=float, default=0.001,
                    help="per-base rate of ambiguity codes (0.001)")
    ap.add_argument("--ragged", type=int, default=5,
                    help="largest number of terminal gaps at either end (5)")
    ap.add_argument("--name", default="Group", help="prefix of the group names (Group)")
    ap.add_argument("--title", default="Made-up grouped alignment", help="first line of the file")
    ap.add_argument("-o", "--output", default="-", help="output file (standard output)")
    args = ap.parse_args()
    if args.groups < 1 or args.sequences < args.groups or args.columns < 1:
        sys.exit("need at least one group, one sequence per group and one column")

    rng = random.Random(args.seed)
    ancestor = [rng.choice(BASES) for _ in range(args.columns)]
    consensus = []
    for _ in range(args.groups):
        seq = list(ancestor)
        for i in range(args.columns):
            if rng.random() < args.diagnostic * 0.5:
                seq[i] = rng.choice([b for b in BASES if b != ancestor[i]])
        consensus.append(seq)

    # Group sizes: near-equal, shuffled remainders.
    sizes = [args.sequences // args.groups] * args.groups
    for g in rng.sample(range(args.groups), args.sequences % args.groups):
        sizes[g] += 1

    out = sys.stdout if args.output == "-" else open(args.output, "w")
    out.write(args.title + "\n")
    for g in range(args.groups):
        out.write("=%s %d\n" % (args.name, g + 1))
        for k in range(sizes[g]):
            seq = []
            for i in range(args.columns):
                r = rng.random()
                if r < args.gap:
                    seq.append("-")
                elif r < args.gap + args.ambiguity:
                    seq.append(rng.choice(AMBIGUITY))
                elif r < args.gap + args.ambiguity + args.substitution:
                    seq.append(rng.choice(BASES))
                else:
                    seq.append(consensus[g][i])
            lead = rng.randint(0, args.ragged) if (g + k) % 2 == 0 else 0
            tail = rng.randint(0, args.ragged) if (g + k) % 3 == 0 else 0
            for i in range(lead):
                seq[i] = "-"
            for i in range(tail):
                seq[args.columns - 1 - i] = "-"
            text = "".join(seq)
            out.write(">%s_%d_%d\n" % (args.name.lower().replace(" ", "_"), g + 1, k + 1))
            for i in range(0, len(text), 60):
                out.write(text[i:i + 60] + "\n")
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
