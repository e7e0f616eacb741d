#!/usr/bin/env bash
# Times the built marquon program on a generated grouped alignment, once per model, and reports
# the number of random-table draw steps per second. Builds nothing: point it at a built program.
#
#   marquon/bench/marquon_run_bench.sh [path/to/marquon]
#
# Environment: MQ_SEQUENCES (500), MQ_COLUMNS (1500), MQ_GROUPS (10), MQ_SEED (1),
# MQ_MODELS ("mutinfo lambdam").
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
exe="${1:-${MARQUON:-$here/../../build/marquon/driver/marquon}}"
sequences="${MQ_SEQUENCES:-500}"
columns="${MQ_COLUMNS:-1500}"
groups="${MQ_GROUPS:-10}"
seed="${MQ_SEED:-1}"
models="${MQ_MODELS:-mutinfo lambdam}"

if [ ! -x "$exe" ]; then
  echo "marquon program not found at $exe (build it first, or pass its path)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
aln="$work/bench.aln"
python3 "$here/gen_alignment.py" --sequences "$sequences" --columns "$columns" \
  --groups "$groups" --seed "$seed" -o "$aln"

# Draw steps of one column = 10000 random tables x N, N the sum of the integer parts of the
# column's table cells (ambiguity codes shared out as the program does). Counted for the
# columns that the table report lists as scored.
steps_of() {
  python3 - "$aln" "$1" <<'PY'
import math, re, sys
aln, report = sys.argv[1], sys.argv[2]
PLAIN, TWO = "acgt-", {"r": "ag", "y": "ct", "k": "gt", "m": "ac", "s": "cg", "w": "at"}
cols = {}  # position -> {group: {class: count}}
group, seqs = -1, []
text = open(aln).read()
# Split into headers and sequence bodies the way the reader does.
i, n = 0, len(text)
def record(pos, ch, g):
    cols.setdefault(pos, {}).setdefault(g, {}).setdefault(ch, 0)
    cols[pos][g][ch] += 1
while i < n:
    j = text.find("\n", i); j = n if j < 0 else j
    line = text[i:j].lstrip()
    if line.startswith("="):
        group += 1; i = j + 1; continue
    if line.startswith(">"):
        if group < 0: group = 0
        i = j + 1; pos, gaps, seen = 0, 0, False
        while i < n and text[i] not in "=>":
            c = text[i]; i += 1
            if c.isalpha():
                c = c.lower()
                if gaps and seen:
                    for p in range(pos - gaps, pos): record(p, "-", group)
                cls = c if c in "acgtrykmswn" else "n"
                record(pos, cls, group); seen, gaps = True, 0; pos += 1
            elif c in "-.":
                gaps += 1; pos += 1
        continue
    i = j + 1
scored = [int(m.group(1)) - 1 for m in re.finditer(r"^(\d+)\t", open(report).read(), re.M)]
total = 0
for p in scored:
    groups = cols[p]
    rows = [r for r in PLAIN if any(r in g for g in groups.values())]
    for g in groups.values():
        for r in rows:
            cell = g.get(r, 0) + 0.25 * g.get("n", 0)
            cell += sum(0.5 * g.get(code, 0) for code, b in TWO.items() if r in b)
            total += math.floor(cell)
print(total * 10000)
PY
}

printf "alignment: %s sequences x %s columns x %s groups (seed %s)\n" \
  "$sequences" "$columns" "$groups" "$seed"
printf "%-8s %9s %9s %14s %14s\n" model wall_s cpu_s draw_steps steps_per_cpu_s
TIMEFORMAT='%R %U %S'
for model in $models; do
  { time "$exe" -m "$model" -o table -p "$work/$model.txt" "$aln" > /dev/null \
      2> "$work/$model.err"; } 2> "$work/$model.time"
  read -r wall user sys < "$work/$model.time"
  steps=$(steps_of "$work/$model.txt")
  cpu=$(python3 -c "print(f'{$user + $sys:.2f}')")
  rate=$(python3 -c "print(f'{$steps / max($user + $sys, 1e-9):.3g}')")
  printf "%-8s %9s %9s %14s %14s\n" "$model" "$wall" "$cpu" "$steps" "$rate"
done
