#!/usr/bin/env bash
# Builds every libFuzzer target (clang, AddressSanitizer + UBSan) in build-fuzz and runs each for
# SECONDS (default 20) on a copy of its seed corpus. Fails on any finding, or when no target is built.
# Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake -S . -B build-fuzz -G Ninja -DMV_FUZZ=ON -DMV_TESTS=OFF -DMV_BENCHMARKS=OFF \
      -DMV_SANITIZE=OFF -DMV_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target mv_fuzzers

runs=0
while IFS=$'\t' read -r name exe corpus; do
  [ -n "$name" ] || continue
  work="build-fuzz/corpus/$name"
  artifacts="build-fuzz/findings/$name"
  rm -rf "$work"
  mkdir -p "$work" "$artifacts"
  cp -R "$corpus"/. "$work"/
  echo "== $name: ${seconds} s on $(ls "$work" | wc -l) seed inputs"
  "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$artifacts/" "$work" </dev/null
  runs=$((runs + 1))
done < build-fuzz/fuzzers.tsv

if [ "$runs" -eq 0 ]; then
  echo "fuzz.sh: no fuzz target was built" >&2
  exit 1
fi
echo "== $runs fuzz targets ran clean"
