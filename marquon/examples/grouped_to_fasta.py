#!/usr/bin/env python3
"""Converts a grouped alignment ('=' group lines, '>' sequence lines) to aligned FASTA plus a
tab-separated group table, the input of `marquon --fasta FILE --groups FILE`.

usage: grouped_to_fasta.py ALIGNMENT FASTA GROUPS [--interleave]

With --interleave the FASTA lists the first sequence of every group, then the second of every
group, and so on, to show that groups need not be contiguous in the FASTA file. Sequence text is
kept as written (letters, '-' and '.'); other characters between them are dropped, as marquon's
reader does.
"""
import sys


def read_grouped(path):
    groups = []  # (name, [(id, residues)])
    current = None
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.rstrip("\r\n").lstrip()
            if line.startswith("="):
                groups.append((line.lstrip("="), []))
            elif line.startswith(">"):
                if not groups:
                    groups.append(("", []))
                current = [line[1:].split()[0] if line[1:].split() else "", ""]
                groups[-1][1].append(current)
            elif current is not None:
                current[1] += "".join(c for c in line if c.isalpha() or c in "-.")
    return groups


def main(argv):
    if len(argv) not in (4, 5) or (len(argv) == 5 and argv[4] != "--interleave"):
        sys.exit(__doc__)
    groups = read_grouped(argv[1])
    order = [(name, seq) for name, seqs in groups for seq in seqs]
    if len(argv) == 5:
        longest = max(len(seqs) for _, seqs in groups)
        order = [(name, seqs[i]) for i in range(longest) for name, seqs in groups if i < len(seqs)]
    with open(argv[2], "w", encoding="ascii") as fasta:
        for _, (seq_id, residues) in order:
            fasta.write(">%s\n%s\n" % (seq_id, residues.upper()))
    with open(argv[3], "w", encoding="ascii") as table:
        table.write("sequence_id\tgroup\n")
        for name, seqs in groups:
            for seq_id, _ in seqs:
                table.write("%s\t%s\n" % (seq_id, name))


if __name__ == "__main__":
    main(sys.argv)
