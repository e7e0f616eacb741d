#!/usr/bin/env bash
# libveltrane.so exports exactly its four server functions.
set -euo pipefail
lib="$1"
got=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
want="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
if [ "$got" != "$want" ]; then
  echo "exported: $got"
  echo "expected: $want"
  exit 1
fi
# C linkage and default visibility: plain names, global text symbols.
nm -D --defined-only "$lib" | awk '$2 != "T" { print "not a global function: " $0; bad = 1 } END { exit bad }'
