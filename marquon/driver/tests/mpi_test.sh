#!/usr/bin/env bash
# Runs marquon_mpi on two ranks of this host and compares every output (the genotyping panel
# included) with one process.
#   mpi_test.sh MPIEXEC MARQUON MARQUON_MPI DATA_DIR
set -euo pipefail
mpiexec="$1" single="$2" multi="$3" data="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-np 2 --oversubscribe)
[ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
failed=0
run_case() {
  local name="$1"; shift
  "$single" "$@" -p "$work/one.report" -b "$work/one.graph" --panel "$work/one.panel" \
    "$data/fixture.aln" > "$work/one.out" 2> "$work/one.err"
  "$mpiexec" "${flags[@]}" "$multi" "$@" -p "$work/two.report" -b "$work/two.graph" \
    --panel "$work/two.panel" "$data/fixture.aln" > "$work/two.out" 2> "$work/two.err"
  for f in report graph panel out err; do
    if ! cmp -s "$work/one.$f" "$work/two.$f"; then
      echo "FAIL $name: $f differs"; diff "$work/one.$f" "$work/two.$f" | head -5; failed=1
    fi
  done
  [ -s "$work/one.report" ] || { echo "FAIL $name: empty report"; failed=1; }
}
run_case hypergeometric --null hypergeometric -o table
run_case hypergeometric-lambdam --null hypergeometric --seed 11 --jobs 2 -m lambdam -o xml
run_case hypergeometric-tsv --null hypergeometric --stop-after 3 -o tsv
run_case uniform -o table
run_case rounds --null hypergeometric --cutoff bh --rounds --jobs 2 -o tsv
run_case rounds-lambdam-panel-all --null hypergeometric --cutoff bh --rounds -m lambdam -o tsv \
  --panel-from all
[ "$failed" -eq 0 ] && echo "6 passed, 0 failed"
exit "$failed"
