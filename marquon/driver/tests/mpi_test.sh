#!/usr/bin/env bash
# Runs marquon_mpi on two ranks of this host and compares every output with one process.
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
  "$single" "$@" -p "$work/one.report" -b "$work/one.graph" "$data/fixture.aln" \
    > "$work/one.out" 2> "$work/one.err"
  "$mpiexec" "${flags[@]}" "$multi" "$@" -p "$work/two.report" -b "$work/two.graph" \
    "$data/fixture.aln" > "$work/two.out" 2> "$work/two.err"
  for f in report graph out err; do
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
[ "$failed" -eq 0 ] && echo "4 passed, 0 failed"
exit "$failed"
