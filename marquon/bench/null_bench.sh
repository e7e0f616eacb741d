#!/usr/bin/env bash
# Compares the random-table nulls of the built marquon program with R's per-column test on
# planted alignments: seconds for the default null, the hypergeometric null on 1 thread, on
# MQ_JOBS threads with every table drawn (--stop-after 0), with the sequential rule
# (--stop-after MQ_H) and with decisions in rounds (--rounds), and R's
# chisq.test(simulate.p.value=TRUE, B=10000) loop; then recall
# (strong and weak planted columns) and precision of the marked columns for each run, and the
# number of columns marked on an alignment whose group labels are shuffled. Each alignment ends
# with R's time over marquon's (R's own timing of reading and its loop, against marquon's
# whole run, measured in the same run of this script) and the columns marked differently with
# the sequential rule and in rounds than with every table.
#
#   marquon/bench/null_bench.sh [path/to/marquon]
#
# Environment: MQ_SIZES ("500x1500x10x0.14 3000x1500x30x0.085 3000x1500x30x0.085x27-222x0.02x0.02":
# sequences x columns x groups x rate of the raised base in weak columns, chosen so that R finds
# about 3 in 4 of them, and optionally x the smallest-largest group x the share of gaps x the
# share of ambiguity codes), MQ_KINDS ("planted shuffled"),
# MQ_SEED (1), MQ_JOBS (2), MQ_H (10), MQ_R (1: run R when Rscript is installed), MQ_DEFAULT
# (1: time the default null too), MQ_SCALE (0; 1: also the 20,000-sequence x 30,000-column
# alignment of 20 groups with --jobs MQ_JOBS, its peak memory, and its first 1,000 columns
# beside R), MQ_SCALE_SIZE ("20000x30000x20").
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
exe="${1:-${MARQUON:-$here/../../build/marquon/driver/marquon}}"
sizes="${MQ_SIZES:-500x1500x10x0.14 3000x1500x30x0.085 3000x1500x30x0.085x27-222x0.02x0.02}"
kinds="${MQ_KINDS:-planted shuffled}"
seed="${MQ_SEED:-1}"
jobs="${MQ_JOBS:-2}"
h="${MQ_H:-10}"
use_r="${MQ_R:-1}"
use_default="${MQ_DEFAULT:-1}"
scale="${MQ_SCALE:-0}"
scale_size="${MQ_SCALE_SIZE:-20000x30000x20}"
command -v Rscript > /dev/null || use_r=0
[ -x "$exe" ] || { echo "marquon program not found at $exe" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command, leaves "wall cpu peak_MB" in $work/last.time.
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/last.raw" "$@" > "$work/last.out" 2> "$work/last.err"
  read -r wall user sys peak < "$work/last.raw"
  python3 -c "print($wall, round($user + $sys, 2), round($peak / 1024))" > "$work/last.time"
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

# Columns marked in one table report and not in the other.
mark_difference() {
  python3 - "$1" "$2" <<'PY'
import sys
def marks(path):
    return {f[0] for f in (l.rstrip("\n").split("\t") for l in open(path))
            if len(f) == 4 and f[0].isdigit() and f[1] == "#"}
print(len(marks(sys.argv[1]) ^ marks(sys.argv[2])))
PY
}

# R's marks as a table report: BH q-value at most 0.05.
r_marks() {
  awk -F'\t' '{ printf "%s\t%s\t0\t%s\n", $1, ($3 <= 0.05 ? "#" : ""), $2 }' "$1"
}

ratio() { python3 -c "print('%.1f' % ($1 / max($2, 0.005)))"; }

row() { printf "%-16s %-28s %8s %8s %8s %8s %6s %8s %6s\n" "$@"; }
load() { cut -d' ' -f1 /proc/loadavg; }  # the machine's load average over the last minute

row alignment method wall_s cpu_s strong weak prec marked load
for size in $sizes; do
  IFS=x read -r n l g w spread gaps codes <<< "$size"
  size="${n}x${l}x${g}"
  shape=()
  if [ -n "${spread:-}" ]; then
    shape=(--min-group "${spread%-*}" --max-group "${spread#*-}" --gaps "${gaps:-0}"
           --ambiguity "${codes:-0}")
    size="${size},${spread},gaps${gaps:-0},codes${codes:-0}"
  fi
  for kind in $kinds; do
    aln="$work/$size.$kind.aln"; truth="$work/$size.$kind.truth"
    extra=("${shape[@]}"); [ "$kind" = shuffled ] && extra+=(--shuffle)
    python3 "$here/planted.py" --sequences "$n" --columns "$l" --groups "$g" --seed "$seed" \
      --weak-rate "${w:-0.14}" "${extra[@]}" -o "$aln" --truth "$truth"
    runs=()
    [ "$use_default" = 1 ] && runs+=("default+binomial|")
    runs+=("hyper+binomial,1thr|--null hypergeometric --jobs 1"
           "hyper+bh,H=0,${jobs}thr|--null hypergeometric --cutoff bh --stop-after 0 --jobs $jobs"
           "hyper+bh,H=$h,${jobs}thr|--null hypergeometric --cutoff bh --stop-after $h --jobs $jobs"
           "hyper+bh,rounds,${jobs}thr|--null hypergeometric --cutoff bh --rounds --jobs $jobs")
    for run in "${runs[@]}"; do
      name="${run%%|*}"; read -ra opts <<< "${run#*|}"
      timed "$exe" "${opts[@]}" -o table -p "$work/report" "$aln"
      read -r wall cpu peak < "$work/last.time"
      cp "$work/report" "$work/report.$name"
      row "$size.$kind" "$name" "$wall" "$cpu" $(score "$truth" "$work/report") "$(load)"
    done
    rounds_wall="$wall"
    if [ "$use_r" = 1 ]; then
      timed Rscript "$here/r_column_test.R" "$aln" "$work/r.tsv"
      read -r r_wall r_cpu peak < "$work/last.time"
      read -r r_own r_loop < "$work/last.out"
      r_marks "$work/r.tsv" > "$work/report"
      row "$size.$kind" "R chisq.test+BH (own time)" "$r_own" "$r_cpu" $(score "$truth" "$work/report") "$(load)"
      echo "  R / marquon in rounds on $jobs threads: $(ratio "$r_own" "$rounds_wall") times"
    fi
    echo "  columns marked differently with H=$h and H=0:" \
      "$(mark_difference "$work/report.hyper+bh,H=0,${jobs}thr" "$work/report.hyper+bh,H=$h,${jobs}thr"),"\
      "in rounds and H=0:" \
      "$(mark_difference "$work/report.hyper+bh,H=0,${jobs}thr" "$work/report.hyper+bh,rounds,${jobs}thr")"
  done
done

if [ "$scale" = 1 ]; then
  IFS=x read -r n l g <<< "$scale_size"
  aln="$work/scale.aln"; truth="$work/scale.truth"
  echo "writing the $n x $l x $g alignment..."
  python3 "$here/planted.py" --sequences "$n" --columns "$l" --groups "$g" --seed "$seed" \
    -o "$aln" --truth "$truth"
  first="$work/scale.1000.aln"
  python3 "$here/planted.py" --sequences "$n" --columns 1000 --groups "$g" --seed "$seed" \
    -o "$first" --truth "$work/scale.1000.truth"
  row alignment method wall_s cpu_s strong weak prec peak_MB
  timed "$exe" --null hypergeometric --cutoff bh --stop-after "$h" --jobs "$jobs" -o table \
    -p "$work/report" "$aln"
  read -r wall cpu peak < "$work/last.time"
  s=($(score "$truth" "$work/report"))
  row "${n}x${l}x${g}" "hyper+bh,H=$h,${jobs}thr" "$wall" "$cpu" "${s[0]}" "${s[1]}" "${s[2]}" "$peak"
  timed "$exe" --null hypergeometric --cutoff bh --stop-after "$h" --jobs "$jobs" -o table \
    -p "$work/report" "$first"
  read -r wall cpu peak < "$work/last.time"
  s=($(score "$work/scale.1000.truth" "$work/report"))
  row "${n}x1000x${g}" "hyper+bh,H=$h,${jobs}thr" "$wall" "$cpu" "${s[0]}" "${s[1]}" "${s[2]}" "$peak"
  if [ "$use_r" = 1 ]; then
    timed Rscript "$here/r_column_test.R" "$first" "$work/r.tsv"
    read -r r_wall r_cpu peak < "$work/last.time"
    read -r r_own r_loop < "$work/last.out"
    r_marks "$work/r.tsv" > "$work/report.r"
    s=($(score "$work/scale.1000.truth" "$work/report.r"))
    row "${n}x1000x${g}" "R chisq.test+BH (own time)" "$r_own" "$r_cpu" "${s[0]}" "${s[1]}" "${s[2]}" "$peak"
    echo "  R / marquon on the first 1,000 columns: $(ratio "$r_own" "$wall") times"
  fi
fi
