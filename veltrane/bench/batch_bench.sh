#!/usr/bin/env bash
# Times `veltrane tm --batch` on 100,000 random 25-mer perfect matches.
# Usage: batch_bench.sh [path/to/veltrane] [lines]
set -euo pipefail
prog="${1:-$(dirname "$0")/../../build/veltrane/com/stage/bin/veltrane}"
lines="${2:-100000}"
work=$(mktemp -d /tmp/veltrane_batch_XXXXXX)
trap 'rm -rf "$work"' EXIT
export VELTRANE_REGISTRY="$work/registry"
"$prog" register 2>/dev/null
awk -v n="$lines" 'BEGIN {
  srand(7); split("a c g t", b, " ");
  for (k = 1; k <= n; ++k) {
    s = ""; for (i = 0; i < 25; ++i) s = s b[int(rand() * 4) + 1];
    printf "d%d\t%s\t%s\n", k, s, s
  }
}' >"$work/in.tsv"
start=$(date +%s.%N)
"$prog" tm --batch "$work/in.tsv" >"$work/out.tsv"
end=$(date +%s.%N)
rows=$(($(wc -l <"$work/out.tsv") - 1))
valid=$(awk -F'\t' 'NR > 1 && $2 == 1' "$work/out.tsv" | wc -l)
awk -v s="$start" -v e="$end" -v n="$rows" -v v="$valid" 'BEGIN {
  printf "batch: %d lines (%d valid) in %.3f s, %.0f lines/s\n", n, v, e - s, n / (e - s)
}'
