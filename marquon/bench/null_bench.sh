#!/usr/bin/env bash
# Compares the random-table nulls of the built marquon program with R's per-column test on
# planted alignments: seconds for the default null, the hypergeometric null on 1 and on all
# threads, and R's chisq.test(simulate.p.value=TRUE, B=10000) loop; then recall (strong and
# weak planted columns) and precision of the marked columns for each null and cut-off, and the
# number of columns marked on an alignment whose group labels are shuffled.
#
#   marquon/bench/null_bench.sh [path/to/marquon]
#
# Environment: MQ_SIZES ("500x1500x10x0.14 3000x1500x30x0.085": sequences x columns x groups x
# rate of the raised base in weak columns, chosen so that R finds about 3 in 4 of them),
# MQ_SEED (1), MQ_JOBS (all cores), MQ_R (1: run R when Rscript is installed).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
exe="${1:-${MARQUON:-$here/../../build/marquon/driver/marquon}}"
sizes="${MQ_SIZES:-500x1500x10x0.14 3000x1500x30x0.085}"
seed="${MQ_SEED:-1}"
jobs="${MQ_JOBS:-$(nproc)}"
use_r="${MQ_R:-1}"
command -v Rscript > /dev/null || use_r=0
[ -x "$exe" ] || { echo "marquon program not found at $exe" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
TIMEFORMAT='%R %U %S'

# Runs a command, leaves "wall cpu" seconds in $work/last.time.
timed() {
  { time "$@" > /dev/null 2> "$work/last.err"; } 2> "$work/last.raw"
  read -r wall user sys < "$work/last.raw"
  python3 -c "print($wall, round($user + $sys, 2))" > "$work/last.time"
}

# Recall of strong and weak columns, precision and count of the marked columns of a report.
score() {
  python3 - "$1" "$2" <<'PY'
import sys
truth = dict(l.split() for l in open(sys.argv[1]))
marked = set()
for line in open(sys.argv[2]):
    f = line.rstrip("\n").split("\t")
    if len(f) == 4 and f[0].isdigit() and f[1] == "#":
        marked.add(f[0])
def recall(kind):
    want = [p for p, k in truth.items() if k == kind]
    return "%.0f%%" % (100.0 * sum(p in marked for p in want) / len(want)) if want else "-"
hits = sum(truth[p] != "none" for p in marked)
prec = "%.0f%%" % (100.0 * hits / len(marked)) if marked else "-"
print(recall("strong"), recall("weak"), prec, len(marked))
PY
}

# R's marks as a table report: BH q-value at most 0.05.
r_marks() {
  awk -F'\t' '{ printf "%s\t%s\t0\t%s\n", $1, ($3 <= 0.05 ? "#" : ""), $2 }' "$1"
}

printf "%-14s %-26s %8s %8s %8s %8s %6s %8s\n" alignment method wall_s cpu_s strong weak prec marked
for size in $sizes; do
  IFS=x read -r n l g w <<< "$size"
  size="${n}x${l}x${g}"
  for kind in planted shuffled; do
    aln="$work/$size.$kind.aln"; truth="$work/$size.$kind.truth"
    extra=(); [ "$kind" = shuffled ] && extra=(--shuffle)
    python3 "$here/planted.py" --sequences "$n" --columns "$l" --groups "$g" --seed "$seed" \
      --weak-rate "${w:-0.14}" "${extra[@]}" -o "$aln" --truth "$truth"
    runs=("default+binomial|"
          "hyper+binomial,1thr|--null hypergeometric --jobs 1"
          "hyper+bh,${jobs}thr|--null hypergeometric --cutoff bh --jobs $jobs")
    for run in "${runs[@]}"; do
      name="${run%%|*}"; read -ra opts <<< "${run#*|}"
      timed "$exe" "${opts[@]}" -o table -p "$work/report" "$aln"
      read -r wall cpu < "$work/last.time"
      printf "%-14s %-26s %8s %8s %8s %8s %6s %8s\n" "$size.$kind" "$name" "$wall" "$cpu" \
        $(score "$truth" "$work/report")
    done
    if [ "$use_r" = 1 ]; then
      timed Rscript "$here/r_column_test.R" "$aln" "$work/r.tsv"
      read -r wall cpu < "$work/last.time"
      r_marks "$work/r.tsv" > "$work/report"
      printf "%-14s %-26s %8s %8s %8s %8s %6s %8s\n" "$size.$kind" "R chisq.test+BH" "$wall" \
        "$cpu" $(score "$truth" "$work/report")
    fi
  done
done
