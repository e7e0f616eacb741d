#!/usr/bin/env bash
# Peak memory (maximum resident set) of `veltrane tm --batch -` fed random 25-mer perfect
# matches through a pipe, for each given number of lines: batch mode streams, so the
# figure stays the same from 100,000 to 5,000,000 lines.
# Usage: batch_memory.sh [path/to/veltrane] [lines ...]   (default: 100000 5000000)
set -euo pipefail
prog="${1:-$(dirname "$0")/../../build/veltrane/com/stage/bin/veltrane}"
shift || true
[ $# -gt 0 ] || set -- 100000 5000000
work=$(mktemp -d /tmp/veltrane_memory_XXXXXX)
trap 'rm -rf "$work"' EXIT
export VELTRANE_REGISTRY="$work/registry"
"$prog" register 2>/dev/null
for lines in "$@"; do
  python3 - "$prog" "$lines" <<'PY'
import os, subprocess, sys, time
prog, n = sys.argv[1], int(sys.argv[2])
gen = subprocess.Popen(["awk", "-v", f"n={n}", """BEGIN {
  srand(7); split("a c g t", b, " ");
  for (k = 1; k <= n; ++k) {
    s = ""; for (i = 0; i < 25; ++i) s = s b[int(rand() * 4) + 1];
    printf "d%d\\t%s\\t%s\\n", k, s, s
  }
}"""], stdout=subprocess.PIPE)
start = time.time()
p = subprocess.Popen([prog, "tm", "--batch", "-"], stdin=gen.stdout, stdout=subprocess.PIPE)
gen.stdout.close()
rows = 0
while chunk := p.stdout.read(1 << 20):
    rows += chunk.count(b"\n")
_, status, usage = os.wait4(p.pid, 0)
gen.wait()
print(f"batch memory: {n} lines -> {rows - 1} rows, exit {os.waitstatus_to_exitcode(status)}, "
      f"peak resident {usage.ru_maxrss / 1024:.1f} MB, {time.time() - start:.1f} s")
PY
done
